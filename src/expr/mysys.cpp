/*
 * Holds two process-wide string lists and a set of small helpers around them, the program version,
 * components and fields. Settings and MessageTable each build their list on the first call and
 * then hand out the same changeable object, so an entry added to the message table shows in the
 * next Translate. The control setters test for a windowed control first and write through the
 * published property, answering false when a step fails.
 */
#include "mysys.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/format.h"
#include "platform/ui/componentregistry.h"
#include "platform/ui/programversion.h"
#include "platform/ui/propertybridge.h"

namespace Tarquil {

TStringList& Settings()
{
    static TStringList settings;
    return settings;
}

TStringList& MessageTable()
{
    static TStringList table;
    return table;
}

QString Translate(const QString& message)
{
    const TStringList& table = MessageTable();
    const int index = table.IndexOfName(message);
    return index < 0 ? message : table.ValueFromIndex(index);
}

QString GetToken(const QString& text, const QString& delimiter, int& pos)
{
    if (pos < 1)
        return QString();
    // A list that ends in its delimiter has an empty last token: "a;" gives "a" with `pos` 3, then
    // "" with -1.
    if (pos > text.size()) {
        pos = -1;
        return QString();
    }
    const QStringView rest = QStringView(text).mid(pos - 1);
    qsizetype found;
    qsizetype length;
    if (delimiter.size() == 1) {
        found = rest.indexOf(delimiter.at(0));
        length = 1;
    } else {
        // Compared character by character without letter case, so positions stay those of `text`
        // even where upper-casing would change its length.
        const QString padded = u' ' + delimiter + u' ';
        // For "x AND y" and "and" the padded delimiter is found at 1 with length 5, so `pos` goes
        // from 1 to 7, the "y".
        found = rest.indexOf(padded, 0, Qt::CaseInsensitive);
        length = padded.size();
    }
    if (found < 0) {
        pos = -1;
        return rest.toString();
    }
    pos = pos + int(found + length);
    return rest.left(found).toString();
}

void GetToken(const QString& text, const QString& delimiter, int& pos, QString& token)
{
    token = GetToken(text, delimiter, pos);
}

void GetFileVersion(quint16& major, quint16& minor, quint16& release, quint16& build)
{
    const TFileVersion version = ProgramFileVersion();
    major = version.Major;
    minor = version.Minor;
    release = version.Release;
    build = version.Build;
}

QString GetVersionText()
{
    quint16 major, minor, release, build;
    GetFileVersion(major, minor, release, build);
    // Widened to 32 bits so that a part as high as 65535 prints as a positive number.
    return Format(QStringLiteral("%d.%d.%d.%d"),
        { Value(int32_t(major)), Value(int32_t(minor)), Value(int32_t(release)), Value(int32_t(build)) });
}

QObject* FindComponentByPath(QObject* root, const QString& path)
{
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return FindOwnedComponent(root, path);
    // Only the first dot splits, and `root` plays no part then: "Main.Grid.X" looks for "Grid.X"
    // in Main.
    QObject* owner = FindApplicationComponent(path.left(dot));
    return owner ? FindOwnedComponent(owner, path.mid(dot + 1)) : nullptr;
}

TField* FindFieldCI(TDataSet* dataSet, const QString& name)
{
    if (!dataSet)
        return nullptr;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        const QString display = field->DisplayName();
        // The length test spares most fields the slower comparison.
        if (display.size() == name.size() && display.compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

bool SetStrPropByName(QObject* object, const QString& property, const QString& value)
{
    const auto published = FindPublishedProperty(object, property);
    // The kind is tested before the write, so a property of another type is left untouched.
    if (!published || published->Kind != TPropKind::String || !published->Write)
        return false;
    return published->Write(object, value);
}

bool SetControlDataSource(QObject* control, QObject* dataSource)
{
    if (!IsWindowedControl(control))
        return false;
    const auto published = FindPublishedProperty(control, QStringLiteral("DataSource"));
    if (!published || published->Kind != TPropKind::Object || !published->Write)
        return false;
    // Wrapped as a plain QObject pointer, whatever the concrete class of the source.
    return published->Write(control, QVariant::fromValue(dataSource));
}

bool SetControlDataField(QObject* control, const QString& fieldName)
{
    return IsWindowedControl(control) && SetStrPropByName(control, QStringLiteral("DataField"), fieldName);
}

bool DataSetActive(const TDataSet* dataSet)
{
    return dataSet && dataSet->Active();
}

} // namespace Tarquil

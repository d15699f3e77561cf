/*
 * Maps field type tags to field classes and to their names, and moves a blob field's bytes between
 * the field and a file. The two switches over TFieldType have no default branch and have to grow
 * together with the enum. They treat ftUnknown differently: creating such a field throws, while
 * asking for its name succeeds. File trouble reaches the caller as EDatabaseError with the text
 * from QFile.
 */
#include "fields.h"

#include "platform/rtl/exceptions.h"

#include <QFile>

namespace Tarquil {

void TBlobField::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // readAll returns an empty array on failure as well as for an empty file, so the error state
    // is what tells the two apart.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EDatabaseError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    // Set last, after both checks: a load that fails to open or read the file leaves the field
    // with its former value.
    SetAsBytes(bytes);
}

void TBlobField::SaveToFile(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDatabaseError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = AsBytes();
    // QFile buffers its writes, so a full disk may show up only at flush; closing in the
    // destructor would report nothing. An empty blob writes 0 bytes of 0 and leaves an empty file.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EDatabaseError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

TField* CreateFieldOfType(TFieldType type, TComponent* owner)
{
    switch (type) {
    case ftString:
        return new TStringField(owner);
    case ftWideString:
        return new TWideStringField(owner);
    case ftSmallint:
        return new TSmallintField(owner);
    case ftInteger:
        return new TIntegerField(owner);
    case ftLargeint:
        return new TLargeintField(owner);
    case ftWord:
        return new TWordField(owner);
    case ftFloat:
        return new TFloatField(owner);
    case ftCurrency:
        return new TCurrencyField(owner);
    case ftBCD:
        return new TBCDField(owner);
    case ftFMTBcd:
        return new TFMTBCDField(owner);
    case ftBoolean:
        return new TBooleanField(owner);
    case ftDate:
        return new TDateField(owner);
    case ftTime:
        return new TTimeField(owner);
    case ftDateTime:
        return new TDateTimeField(owner);
    case ftTimeStamp:
        return new TSQLTimeStampField(owner);
    case ftMemo:
        return new TMemoField(owner);
    case ftWideMemo:
        return new TWideMemoField(owner);
    case ftBlob:
        return new TBlobField(owner);
    case ftGraphic:
        return new TGraphicField(owner);
    case ftUnknown:
        // Falls out to the throw, as would a number outside the enum cast to TFieldType.
        break;
    }
    throw EDatabaseError(QStringLiteral("Field type Unknown is not supported"));
}

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case ftString:
        return QStringLiteral("String");
    case ftWideString:
        return QStringLiteral("WideString");
    case ftSmallint:
        return QStringLiteral("Smallint");
    case ftInteger:
        return QStringLiteral("Integer");
    case ftLargeint:
        return QStringLiteral("Largeint");
    case ftWord:
        return QStringLiteral("Word");
    case ftFloat:
        return QStringLiteral("Float");
    case ftCurrency:
        return QStringLiteral("Currency");
    case ftBCD:
        return QStringLiteral("BCD");
    case ftFMTBcd:
        return QStringLiteral("FMTBcd");
    case ftBoolean:
        return QStringLiteral("Boolean");
    case ftDate:
        return QStringLiteral("Date");
    case ftTime:
        return QStringLiteral("Time");
    case ftDateTime:
        return QStringLiteral("DateTime");
    case ftTimeStamp:
        return QStringLiteral("TimeStamp");
    case ftMemo:
        return QStringLiteral("Memo");
    case ftWideMemo:
        return QStringLiteral("WideMemo");
    case ftBlob:
        return QStringLiteral("Blob");
    case ftGraphic:
        return QStringLiteral("Graphic");
    case ftUnknown:
        // Ends in "Unknown" rather than an exception, so a name can be asked for whatever the
        // value is.
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace Tarquil

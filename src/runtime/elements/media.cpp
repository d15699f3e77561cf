#include "controls/MyImage.h"
#include "controls/controlbase.h"
#include "controls/dbchart.h"
#include "controls/myWebImage.h"
#include "controls/picturedata.h"
#include "expr/builtins_clock.h"
#include "expr/mysys.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/net/ftptransfer.h"
#include "platform/net/transfer.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/format.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

// Pictures (`img`), charts (`dbchart`) and file copies (`webcopy`).

namespace Tarquil {

namespace {

QWidget* PanelOf(const TCard& card)
{
    return card.Form.RecordPanel ? card.Form.RecordPanel.data() : card.Form.NEO.data();
}

// An attribute value as the text between the double quotes of a tag.
QString QuotedValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Rounding to nearest with halves to even, as the fit of a sheet picture counts.
double RoundEven(double value)
{
    return std::nearbyint(value);
}

} // namespace

// ---------------------------------------------------------------- picture fields

QWidget* TCard::MakePictureField(const QString& name, TDataSource* source, TField* field, int width,
    int height, bool readOnly, const QColor& color)
{
    QWidget* panel = PanelOf(*this);
    if (panel == nullptr)
        return nullptr;
    auto* image = new TDBMyImage(panel);
    if (!name.isEmpty())
        image->setObjectName(name);
    image->SetHint(name);
    image->SetSaveJpeg(true);
    image->SetCompressionQuality(100);
    image->resize(width > 0 ? width : image->width(), height > 0 ? height : image->height());
    image->setFont(Form.FLabelFont);
    SetControlColor(image, color);
    image->Loaded();
    if (field != nullptr) {
        if (!Writable)
            field->SetReadOnly(true);
        SetControlDataSource(image, source);
        SetControlDataField(image, field->FieldName());
    }
    if (readOnly || (field != nullptr && (field->ReadOnly() || field->Calculated()))) {
        image->SetReadOnly(true);
        SetControlColor(image, Form.FReadOnlyColor);
        SetTabStop(image, false);
    }
    image->setVisible(true);
    return image;
}

// ---------------------------------------------------------------- img

namespace {

// Fits a picture of w x h pixels into the range: proportions kept, centred, 3 points from the
// range's edges on the tighter sides and moved up and left by 1 point.
TSheetRect FitPicture(const TSheetRect& range, double w, double h)
{
    int dx = 3, dy = 3;
    if (range.Width / w > range.Height / h) {
        const double f = (range.Height - 3) / h;
        w = RoundEven(w * f);
        h = RoundEven(h * f);
        dx = int(RoundEven(range.Width - 3 - w)) / 2;
    } else {
        const double f = (range.Width - 3) / w;
        w = RoundEven(w * f);
        h = RoundEven(h * f);
        dy = int(RoundEven(range.Height - 3 - h)) / 2;
    }
    return { range.Left + dx - 1, range.Top + dy - 1, w, h };
}

// Inserts the picture into the card's cell range of the worksheet, fitted to it.
void PlaceSheetPicture(TCard& card, const QString& src, const QByteArray& bytes)
{
    TSheetOutput* output = card.FZib->Sheet.Excelid.get();
    if (output == nullptr)
        return;
    // The size comes from the bytes, whatever the format; a picture that cannot be read has none.
    const QSize size = DecodePicture(bytes).size();
    if (size.isEmpty()) {
        card.FZib->msg(QStringLiteral("The picture %1 cannot be read").arg(RedactUrl(src)));
        return;
    }
    const int picture = output->InsertPicture(bytes);
    output->SetPictureRect(
        picture, FitPicture(output->RangeRect(card.Cursor.Range), size.width(), size.height()));
}

} // namespace

void TCard::_img(TXmlNode* node)
{
    if (FormMode()) {
        QString name, src, field;
        int width = 0, height = 0;
        bool readOnly = false;
        const auto setName = [&](const QString& value) { name = value; };
        ReadAttributes(node,
            { TAttribute::Call("id", setName), TAttribute::Call("name", setName),
                TAttribute::Text("src", src), TAttribute::Int("width", width),
                TAttribute::Int("height", height), TAttribute::Text("field", field),
                TAttribute::Flag("readonly", readOnly), TAttribute::Call("alt", [](const QString&) {}),
                TAttribute::Call("value", [](const QString&) {}),
                TAttribute::Call("title", [](const QString&) {}), TAttribute::Line() });

        if (!field.isEmpty()) {
            TDataSource* source = BindingSource(node, field);
            if (source == nullptr)
                return;
            TDataSet* dataSet = source->DataSet();
            TField* bound = dataSet ? FindFieldCI(dataSet, field) : nullptr;
            if (bound == nullptr && dataSet != nullptr)
                bound = dataSet->FindField(field);
            if (bound == nullptr) {
                FZib->msg(QStringLiteral("Field not find: ") + field);
                return;
            }
            if (QWidget* picture = MakePictureField(name, source, bound, width, height, readOnly))
                LayoutInline(QStringLiteral("INPUT"), picture);
            return;
        }

        QWidget* panel = PanelOf(*this);
        if (panel == nullptr)
            return;
        auto* image = new TWebImage(panel);
        if (!name.isEmpty())
            image->setObjectName(name);
        image->SetHint(name);
        image->SetPicturePosition(TWebImage::bpStretched);
        if (!src.isEmpty())
            image->Setsrc(src);
        image->resize(width > 0 ? width : image->width(), height > 0 ? height : image->height());
        image->setVisible(true);
        LayoutInline(QStringLiteral("INPUT"), image);
        return;
    }

    QString tag = QStringLiteral("<img");
    bool downloaded = false;
    ReadAttributes(node,
        { TAttribute::Line(),
            TAttribute::Call("src",
                [&](const QString& src) {
                    QByteArray bytes;
                    QBuffer stream(&bytes);
                    stream.open(QIODevice::WriteOnly);
                    if (!DownloadImage(src, stream))
                        return;
                    downloaded = true;
                    tag += QStringLiteral(" src=\"") + QuotedValue(src) + u'"';
                    if (SheetMode())
                        PlaceSheetPicture(*this, src, bytes);
                }) },
        [&](const QString& name, const QString& value) {
            tag += u' ' + name + QStringLiteral("=\"") + QuotedValue(value) + u'"';
        });
    if (downloaded)
        FZib->HTML += tag + QStringLiteral("/>");
}

// ---------------------------------------------------------------- dbchart

namespace {

// The series of the chart element's children; `other` reads the attributes of other modes.
std::vector<TChartSeries> ChartSeries(TCard& card, TXmlNode* chart, bool other)
{
    std::vector<TChartSeries> list;
    const QList<TXmlNode*> children = chart->ChildNodes();
    for (TXmlNode* child : children) {
        if (!child->IsElement())
            continue;
        const QString& tag = child->NodeName();
        const bool bar = tag == QLatin1String("barseries");
        if (!bar && tag != QLatin1String("pieseries"))
            continue;
        TChartSeries series;
        series.Kind = bar ? TChartSeriesKind::Bar : TChartSeriesKind::Pie;
        // On a form the series show in the legend, as the chart pack has it.
        series.ShowInLegend = !other;
        bool showInLegend = false;
        int explode = 0;
        card.ReadAttributes(child,
            { TAttribute::Text("xlabelsource", series.LabelField),
                TAttribute::Flag("showinlegend", showInLegend),
                TAttribute::Call("explodebiggest",
                    [&](const QString& value) {
                        if (other && !bar)
                            explode = StrToInt(value);
                    }),
                TAttribute::Line() });
        if (other) {
            series.ShowInLegend = showInLegend;
            series.ExplodeBiggest = explode;
            if (!bar)
                series.RotationAngle = 85;
        }
        const QList<TXmlNode*> values = child->ChildNodes();
        for (TXmlNode* value : values) {
            if (!value->IsElement())
                continue;
            const QString& kind = value->NodeName();
            if (bar && kind == QLatin1String("yvalue")) {
                card.ReadAttributes(value,
                    { TAttribute::Text("name", series.Title),
                        TAttribute::Text("valuesource", series.ValueField), TAttribute::Line() });
            } else if (bar && kind == QLatin1String("xvalue")) {
                card.ReadAttributes(value, { TAttribute::Line() });
            } else if (!bar && kind == QLatin1String("pievalues")) {
                card.ReadAttributes(
                    value, { TAttribute::Text("valuesource", series.ValueField), TAttribute::Line() });
            }
        }
        list.push_back(std::move(series));
    }
    return list;
}

} // namespace

void TCard::_dbchart(TXmlNode* node)
{
    const bool form = FormMode();
    TChartDescription description;
    QString name;
    ReadAttributes(node,
        { TAttribute::Text("id", name), TAttribute::Int("width", description.Width),
            TAttribute::Int("height", description.Height), TAttribute::Flag("view3d", description.View3D),
            TAttribute::Text("title", description.Title), TAttribute::Text("foot", description.Foot),
            TAttribute::Call("legendaligment",
                [&](const QString& value) {
                    if (!form)
                        description.LegendAlignment = value;
                }),
            TAttribute::Call("dataset",
                [&](const QString& value) {
                    if (form)
                        return;
                    DS = value;
                    if (TDataSet* dataSet = GetTable(value))
                        DataSet = dataSet;
                }),
            TAttribute::Line() });
    description.Series = ChartSeries(*this, node, !form);

    if (form) {
        QWidget* panel = PanelOf(*this);
        if (panel == nullptr)
            return;
        auto* chart = new TDBChart(panel);
        if (!name.isEmpty())
            chart->setObjectName(name);
        chart->resize(ChartSize(description));
        chart->Description = std::move(description);
        chart->SetDataSource(RunState.Sources[size_t(RunState.SL)].data());
        chart->setVisible(true);
        LayoutChart(chart);
        return;
    }

    description.WhiteBackground = true;
    if (DataSetActive(DataSet.data()))
        FillChartSeries(description, *DataSet);
    const int number = FZib->Images()->Add(ChartPicture(description));
    FZib->HTML += QStringLiteral("<img border=\"0\" src=\"zib::")
        + Format(QStringLiteral("%3.3d"), { Value(number) }) + QStringLiteral(".jpg\"/>");
}

// ---------------------------------------------------------------- webcopy

namespace {

bool IsPathDelimiter(QChar c)
{
    return c == u'/' || c == u'\\' || c == u':';
}

// The file name part of a path or URL: the text after its last "/", "\" or ":".
QString FileNamePart(const QString& path)
{
    qsizetype i = path.size();
    while (i > 0 && !IsPathDelimiter(path.at(i - 1)))
        --i;
    return path.mid(i);
}

// The extension of the file name part, with its ".", or "".
QString ExtensionPart(const QString& path)
{
    const QString name = FileNamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot) : QString();
}

// A local path as documents write it: "\" separates folders too.
QString LocalPath(const QString& path)
{
    return QString(path).replace(u'\\', u'/');
}

// "name-<n>.ext": the n-th other name of a generated target.
QString NumberedName(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    return stem + u'-' + Format(QStringLiteral("%d"), { Value(n) }) + extension;
}

// How many other names a generated local target tries before it gives up.
constexpr int MaxNumberedNames = 1000;

// Copies `source` to `target` through a temporary file in the target's folder, which takes the
// target's name only when no file of that name exists. "" when done, else why not.
QString CopyLocalFile(const QString& source, const QString& target)
{
    // Only a file's bytes are copied: a device or pipe could run on for ever.
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be opened");
    const QFileInfo info(target);
    QTemporaryFile part(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!part.open())
        return QStringLiteral("the folder %1 cannot be written").arg(info.absolutePath());
    for (;;) {
        const QByteArray block = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError)
            return QStringLiteral("the file cannot be read");
        if (block.isEmpty())
            break;
        if (part.write(block) != block.size())
            return QStringLiteral("the file %1 cannot be written").arg(target);
    }
    if (!part.flush())
        return QStringLiteral("the file %1 cannot be written").arg(target);
    // The rename never replaces: a file that appeared meanwhile is kept and the copy dropped.
    part.setAutoRemove(false);
    if (!part.rename(info.absoluteFilePath())) {
        part.remove();
        return QStringLiteral("the file %1 already exists").arg(target);
    }
    return QString();
}

} // namespace

void TCard::_webcopy(TXmlNode* node)
{
    QString protocol, url, host, dir, userName, password, result;
    bool unique = false;
    ReadAttributes(node,
        { TAttribute::Text("protocol", protocol), TAttribute::Text("url", url),
            TAttribute::Text("host", host), TAttribute::Text("dir", dir),
            TAttribute::Text("username", userName), TAttribute::Text("password", password),
            TAttribute::Flag("unique", unique), TAttribute::Text("result", result), TAttribute::Line() });

    const bool upload = protocol == QLatin1String("ftpupload");
    const bool download = protocol == QLatin1String("ftpdownload");
    const bool file = protocol == QLatin1String("file");
    // Where a local target goes: "file" joins the folder and the name as written, a download
    // puts the file into its folder.
    const auto localTarget = [&](const QString& targetName) {
        if (file)
            return LocalPath(host + targetName);
        return dir.isEmpty() ? targetName : QDir(LocalPath(dir)).filePath(targetName);
    };

    QString target = FileNamePart(url);
    if (unique) {
        target = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), BuiltinNow()) + ExtensionPart(url);
        // Copies within one second would get one name: later ones are numbered.
        if (file || download) {
            const QString first = target;
            for (int n = 1; QFileInfo::exists(localTarget(target)) && n <= MaxNumberedNames; ++n)
                target = NumberedName(first, n);
        }
    }
    if (!result.isEmpty())
        AssignVariable(result, Value(target));
    if (!upload && !download && !file)
        return;

    // A failed local copy ends the card, as a file error does; a failed transfer is reported only.
    const QString failed = QStringLiteral("webcopy of %1 failed: ").arg(RedactUrl(url));
    const auto fail = [&](const QString& message) {
        ReportError(FZib->AtLine(message));
        if (file)
            RunState.IsExit = true;
    };
    // Split at every separator, the name holds none; ".." could still climb out of the folder.
    if (target.isEmpty() || target.contains(QLatin1String(".."))) {
        fail(failed + QStringLiteral("the target name \"%1\" is refused").arg(target));
        return;
    }

    if (file) {
        const QString path = localTarget(target);
        if (QFileInfo::exists(path))
            return; // an existing target is kept
        const QString error = CopyLocalFile(LocalPath(url), path);
        if (!error.isEmpty())
            fail(failed + error);
        return;
    }
    const TFtpAccount account { host, userName, password };
    const TFtpResult transfer = upload ? FtpUpload(account, LocalPath(url), dir, target)
                                       : FtpDownload(account, url, localTarget(target));
    if (!transfer.Ok)
        fail(transfer.Error);
}

} // namespace Tarquil

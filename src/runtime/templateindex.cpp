#include "templateindex.h"

#include "platform/rtl/value.h"

namespace Tarquil {

namespace {

struct TIndexLine {
    QString Name;
    int Position = 0;
};

QList<TIndexLine> ReadIndex(const TStringList& tpl)
{
    QList<TIndexLine> lines;
    lines.reserve(tpl.Count());
    for (int i = 0; i < tpl.Count(); ++i)
        lines.append({ tpl.Names(i), tpl.ValueFromIndex(i).toInt() });
    return lines;
}

} // namespace

void TTemplateIndex::Index(const QString& text)
{
    TStringList& tpl = TPL;
    // The index describes one text: it is rebuilt, never appended to.
    tpl.Clear();
    tpl.Add(QStringLiteral(".prefix=1"));
    qsizetype p = text.indexOf(QLatin1String("<!--"));
    while (p >= 0) {
        qsizetype q = text.indexOf(QLatin1String("-->"), p);
        if (q < 0)
            break;
        QString marker = text.mid(p + 4, q - p - 4).toLower().trimmed();
        if (marker.contains(QLatin1String(".prefix")) || marker.contains(QLatin1String(".suffix"))) {
            qsizetype dot = marker.indexOf(QLatin1Char('.'));
            QString name = marker.left(dot);
            QString kind = marker.mid(dot + 1);
            if (kind == QLatin1String("prefix"))
                tpl.Add(name + QStringLiteral(".prefix=") + Value(int64_t(p + 1)).AsString());
            else if (kind == QLatin1String("suffix"))
                tpl.Add(name + QStringLiteral(".suffix=") + Value(int64_t(q + 3)).AsString());
        }
        p = text.indexOf(QLatin1String("<!--"), q);
    }
    // The end of the text without its trailing white space.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    tpl.Add(QStringLiteral(".suffix=") + Value(int64_t(end)).AsString());
}

std::optional<QString> TTemplateIndex::Find(const QString& name) const
{
    const QList<TIndexLine> lines = ReadIndex(TPL);
    const int count = int(lines.size());
    int start = -1;
    int stop = -1;
    qsizetype dot = name.indexOf(QLatin1Char('.'));
    // The opening ".prefix" line and the closing ".suffix" line stand for the ends of the text.
    auto isOpening = [&](int i) { return i == 0 && lines[i].Name == QLatin1String(".prefix"); };
    auto isClosing = [&](int i) { return i == count - 1 && lines[i].Name == QLatin1String(".suffix"); };
    if (dot >= 0) {
        if (name.mid(dot + 1) == QLatin1String("prefix")) {
            for (int i = 0; i < count; ++i) {
                if (lines[i].Name == name) {
                    start = lines[i].Position;
                } else if (start >= 0) {
                    stop = isClosing(i) ? lines[i].Position : lines[i].Position - 1;
                    break;
                }
            }
        } else {
            for (int i = count - 1; i >= 0; --i) {
                if (lines[i].Name == name) {
                    stop = lines[i].Position;
                } else if (stop >= 0) {
                    if (isOpening(i))
                        start = name == QLatin1String(".suffix") ? stop + 1 : 1;
                    else
                        start = lines[i].Position + 1;
                    break;
                }
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (start < 0) {
                QString first = lines[i].Name.section(QLatin1Char('.'), 0, 0);
                if (first == name)
                    start = lines[i].Position;
            } else {
                stop = lines[i].Position;
                break;
            }
        }
    }
    if (start < 0)
        return std::nullopt;
    QString text;
    if (stop >= start && start >= 1)
        text = TPS.mid(start - 1, qMin<qsizetype>(stop, TPS.size()) - (start - 1));
    return text.isNull() ? QString("") : text;
}

} // namespace Tarquil

/*
 * Works out which font families printed text may use by looking at the outline tables of the fonts
 * themselves. PrintFont and PrintFamilies swap a family that HasCffOutlines reports for the one
 * PrintCjkFamily found, and both lookups keep their answers for the life of the process.
 */
#include "printfonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRawFont>

namespace Tarquil {
namespace {

// In order of preference: a Hei (sans) face like the screen's Noto Sans CJK, then a Ming face.
const char* const CjkCandidates[] = { "WenQuanYi Zen Hei", "AR PL UMing TW" };

bool HasCffOutlines(const QString& family)
{
    static QMutex lock;
    static QHash<QString, bool> known;
    // Held while the font is examined too, so threads asking for the same family do not examine it
    // twice.
    const QMutexLocker guard(&lock);
    auto it = known.constFind(family);
    if (it != known.constEnd())
        return *it;
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    // A font with a glyf table counts as TrueType even if a CFF table stands beside it.
    const bool cff = raw.isValid() && raw.fontTable("glyf").isEmpty()
        && (!raw.fontTable("CFF ").isEmpty() || !raw.fontTable("CFF2").isEmpty());
    known.insert(family, cff);
    return cff;
}

} // namespace

QString PrintCjkFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* candidate : CjkCandidates)
            if (installed.contains(QLatin1String(candidate), Qt::CaseInsensitive))
                return QString::fromLatin1(candidate);
        return QString();
    }();
    return family;
}

QStringList PrintFamilies(const QStringList& families, const QFont& base)
{
    const QString cjk = PrintCjkFamily();
    QStringList given = families.isEmpty() ? base.families() : families;
    if (given.isEmpty())
        given.append(base.family());
    if (cjk.isEmpty())
        return given;
    QStringList result;
    result.reserve(given.size() + 1);
    for (const QString& family : given) {
        // Several replaced families make one entry: two CFF families with a TrueType one between
        // them give the CJK family, then the TrueType one.
        const QString name = HasCffOutlines(family) ? cjk : family;
        if (!result.contains(name, Qt::CaseInsensitive))
            result.append(name);
    }
    if (!result.contains(cjk, Qt::CaseInsensitive))
        result.append(cjk);
    return result;
}

QFont PrintFont(const QFont& font)
{
    QFont result(font);
    result.setFamilies(PrintFamilies({}, font));
    return result;
}

} // namespace Tarquil

/*
 * Works on the lists as text, so the typed part stays as entered and only new addresses are
 * appended.
 */
#include "serverlist.h"

#include <QStringList>

namespace Tarquil {

QString MergeServerList(const QString& typed, const QString& seen, const QString& current)
{
    QString merged = typed.contains(u';') ? typed : typed + u';' + seen;
    const QStringList before = seen.split(u';', Qt::SkipEmptyParts);
    QStringList present = merged.split(u';', Qt::SkipEmptyParts);
    for (const QString& address : current.split(u';', Qt::SkipEmptyParts)) {
        // With typed "a", seen "b;" and current "b;c;", merged starts as "a;b;" and ends as
        // "a;b;c;".
        if (before.contains(address) || present.contains(address))
            continue;
        if (!merged.isEmpty() && !merged.endsWith(u';'))
            merged += u';';
        merged += address + u';';
        present << address;
    }
    return merged;
}

} // namespace Tarquil

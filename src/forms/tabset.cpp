/*
 * Ties each tab to a window through the tab's data and finds tabs by that window.
 */
#include "tabset.h"

#include <QVariant>

namespace Tarquil {

TTabSet::TTabSet(QWidget* parent)
    : QTabBar(parent)
{
}

int TTabSet::AddWindowTab(const QString& caption, QWidget* window)
{
    const int index = addTab(caption);
    // A QPointer turns null when the window is destroyed, so the tab holds no dangling address.
    setTabData(index, QVariant::fromValue(QPointer<QWidget>(window)));
    return index;
}

QWidget* TTabSet::TabWindow(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return tabData(index).value<QPointer<QWidget>>().data();
}

int TTabSet::IndexOfWindow(const QWidget* window) const
{
    // Without this, nullptr would match a tab whose window is gone.
    if (!window)
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (TabWindow(i) == window)
            return i;
    }
    return -1;
}

void TTabSet::RemoveWindowTab(const QWidget* window)
{
    const int index = IndexOfWindow(window);
    if (index >= 0)
        removeTab(index);
}

void TTabSet::SelectGuarded(int index)
{
    // Restored even when a change handler throws.
    struct TRestore {
        int& Tag;
        ~TRestore() { Tag = 0; }
    } restore { Tag };
    // The change signal is sent inside setCurrentIndex, so its handler sees -1; afterwards Tag
    // becomes 0, whatever it was before.
    Tag = -1;
    setCurrentIndex(index);
}

} // namespace Tarquil

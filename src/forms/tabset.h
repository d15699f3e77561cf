#pragma once

#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QWidget>

namespace Tarquil {

// The frame's tab strip of tabbed card windows. Each tab carries its card's window as its object.
// `Tag` is -1 while the strip is being moved to follow a window that is already coming forward:
// the strip's change handler must then leave the windows alone.
class TTabSet : public QTabBar {
    Q_OBJECT
public:
    explicit TTabSet(QWidget* parent = nullptr);

    int Tag = 0;

    // Appends a tab for `window`; returns its index.
    int AddWindowTab(const QString& caption, QWidget* window);
    // The window of tab `index`; nullptr when the window is gone or the index is out of range.
    QWidget* TabWindow(int index) const;
    // The first tab whose window is `window`; -1 when none (or when `window` is nullptr).
    int IndexOfWindow(const QWidget* window) const;
    // Removes the first tab whose window is `window`; nothing when there is none.
    void RemoveWindowTab(const QWidget* window);
    // Selects tab `index` with `Tag` at -1 throughout, so that the change handler ignores it.
    void SelectGuarded(int index);
};

} // namespace Tarquil

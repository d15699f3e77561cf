#pragma once

#include <QPointer>

class QMainWindow;
class QMdiArea;
class QMenuBar;
class QStatusBar;

namespace Tarquil {

class TTabSet;

// The application frame's parts, shared by the frame's runtime and every tabbed document: a
// tabbed runtime gets a copy.
struct TFrameParts {
    QPointer<QMainWindow> Window;
    QPointer<QMdiArea> MdiArea;
    QPointer<TTabSet> TabSet;
    QPointer<QMenuBar> MainMenu;
    QPointer<QStatusBar> StatusBar;
};

} // namespace Tarquil

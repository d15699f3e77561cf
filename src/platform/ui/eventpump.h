#pragma once

#include <QElapsedTimer>

class QWidget;

namespace Tarquil {

// Long loops (reports, cross-tabs, copies) keep the program responsive by pumping the event queue.
// A window asked to close meanwhile must not free the datasets under the running loop: while any
// pump scope is alive its close is deferred, and it is asked to close again (queued, in the order
// asked) once the outermost scope has ended.
class TEventPump {
public:
    TEventPump();
    ~TEventPump();
    TEventPump(const TEventPump&) = delete;
    TEventPump& operator=(const TEventPump&) = delete;

    // Processes the pending events once, without waiting; calls closer together than the pump's
    // interval (10 ms) return at once, so a loop may call it for every record.
    void Pump();
    // True while a long loop runs.
    static bool Running();
    // Inside a long loop: remembers the window for a close after the loop and returns true (the
    // caller refuses this close). Outside: false, and the caller closes as usual.
    static bool DeferClose(QWidget* window);

private:
    QElapsedTimer FLast;
};

} // namespace Tarquil

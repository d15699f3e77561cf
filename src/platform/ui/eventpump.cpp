/*
 * Keeps one count of live pump scopes and one list of windows waiting to close, shared by all
 * TEventPump objects; the destructor that brings the count to zero posts the closes.
 */
#include "eventpump.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace Tarquil {

namespace {

constexpr qint64 PumpIntervalMs = 10;

int& Depth()
{
    static int depth = 0;
    return depth;
}

QList<QPointer<QWidget>>& Deferred()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

TEventPump::TEventPump()
{
    ++Depth();
}

TEventPump::~TEventPump()
{
    if (--Depth() > 0)
        return;
    const QList<QPointer<QWidget>> windows = std::exchange(Deferred(), {});
    for (const QPointer<QWidget>& window : windows)
        if (window)
            QMetaObject::invokeMethod(window.data(), &QWidget::close, Qt::QueuedConnection);
}

void TEventPump::Pump()
{
    if (FLast.isValid() && FLast.elapsed() < PumpIntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Restarted after the events, so the interval runs from the end of one pump to the start of
    // the next, however long the handlers took.
    FLast.start();
}

bool TEventPump::Running()
{
    return Depth() > 0;
}

bool TEventPump::DeferClose(QWidget* window)
{
    if (Depth() == 0 || window == nullptr)
        return false;
    if (!Deferred().contains(window))
        Deferred().append(window);
    return true;
}

} // namespace Tarquil

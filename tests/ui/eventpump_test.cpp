#include "platform/ui/eventpump.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

// A window whose close query defers to a running loop, as the card form's does.
class TLoopWindow : public QWidget {
public:
    explicit TLoopWindow(QStringList& trace)
        : FTrace(trace)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (TEventPump::DeferClose(this)) {
            FTrace << QStringLiteral("deferred");
            event->ignore();
            return;
        }
        FTrace << QStringLiteral("closed");
        event->accept();
    }

private:
    QStringList& FTrace;
};

TEST(EventPump, ACloseAskedDuringTheLoopHappensAfterIt)
{
    QStringList trace;
    TLoopWindow window(trace);
    window.show();
    {
        TEventPump outer;
        {
            TEventPump inner;
            EXPECT_TRUE(TEventPump::Running());
            QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
            inner.Pump();
            trace << QStringLiteral("record");
        }
        // The inner loop's end is not the end of the outer one.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        outer.Pump();
        trace << QStringLiteral("loop end");
    }
    EXPECT_FALSE(TEventPump::Running());
    QCoreApplication::processEvents();
    EXPECT_EQ(trace, QStringList({ "deferred", "record", "loop end", "closed" }));
    EXPECT_FALSE(window.isVisible());
}

TEST(EventPump, OutsideALoopClosesAtOnceAndAFreedWindowIsSkipped)
{
    QStringList trace;
    {
        TLoopWindow window(trace);
        window.show();
        EXPECT_FALSE(TEventPump::DeferClose(&window));
        window.close();
        EXPECT_EQ(trace, QStringList({ "closed" }));
    }
    trace.clear();
    {
        TEventPump loop;
        auto* window = new TLoopWindow(trace);
        window->show();
        window->close();
        delete window; // gone before the loop ends
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(trace, QStringList({ "deferred" }));
}

TEST(EventPump, PumpRunsQueuedWorkAtMostOncePerInterval)
{
    TEventPump loop;
    int ran = 0;
    QObject target;
    QMetaObject::invokeMethod(
        &target, [&ran] { ++ran; }, Qt::QueuedConnection);
    loop.Pump();
    EXPECT_EQ(ran, 1);
    QMetaObject::invokeMethod(
        &target, [&ran] { ++ran; }, Qt::QueuedConnection);
    loop.Pump(); // within the interval: nothing processed
    EXPECT_EQ(ran, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}

} // namespace

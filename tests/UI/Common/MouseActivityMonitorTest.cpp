/*
 * Checks an activity monitor that reports user input through lastActivityChanged, with an injected
 * clock so each case sets the time before sending an event. The send helper builds a synthetic key
 * press or mouse event and delivers it to a shown window's QWindow handle. The table test records
 * each emitted time as milliseconds after a fixed origin and compares that list with the expected
 * one, covering the 150 ms throttle, which buttons count and that releases do not. A second test
 * checks that a key press still reaches its widget while a monitor exists.
 */
#include "UI/Common/MouseActivityMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// One scripted input: the clock value in ms to set before sending, the event type, and for mouse
// events the button, which stays NoButton for moves.
struct Sent {
    qint64 atMs;
    QEvent::Type type;
    Qt::MouseButton button = Qt::NoButton;
};

void send(QWindow* window, const Sent& sent)
{
    // Key presses use a fixed key and text; every other type is sent as a mouse event at (5, 5)
    // with the same value for button and buttons, so a press reports its own button as held.
    if (sent.type == QEvent::KeyPress) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(window, &key);
    } else {
        QMouseEvent mouse(sent.type, QPointF(5, 5), QPointF(5, 5), sent.button, sent.button, Qt::NoModifier);
        QApplication::sendEvent(window, &mouse);
    }
}

}  // namespace

TEST(MouseActivityMonitor, CountsAtMostOneActivityPer150ms)
{
    struct Case {
        const char* name;
        std::vector<Sent> events;
        std::vector<qint64> counted;
    };
    // Times are ms after the origin and the clock starts at -5000, so an event at 0 is 5 s after
    // creation. In the throttle case, 0 counts, 100 is dropped, 200 is 200 ms after 0 and counts,
    // and 260 is only 60 ms after 200 and is dropped, giving {0, 200}.
    const std::vector<Case> cases = {
        {"first event after creation counts", {{0, QEvent::MouseMove}}, {0}},
        {"0.1 s apart counts once", {{1000, QEvent::MouseMove}, {1100, QEvent::MouseMove}}, {1000}},
        {"0.2 s apart counts twice", {{1000, QEvent::KeyPress}, {1200, QEvent::KeyPress}}, {1000, 1200}},
        {"exactly 0.15 s is not more than 0.15 s", {{1000, QEvent::MouseMove}, {1150, QEvent::MouseMove}}, {1000}},
        {"throttle runs from the last counted event",
         {{0, QEvent::MouseMove}, {100, QEvent::MouseMove}, {200, QEvent::MouseMove}, {260, QEvent::MouseMove}},
         {0, 200}},
        {"left and right clicks count, middle does not",
         {{0, QEvent::MouseButtonPress, Qt::MiddleButton},
          {500, QEvent::MouseButtonPress, Qt::RightButton},
          {1000, QEvent::MouseButtonPress, Qt::LeftButton}},
         {500, 1000}},
        {"releases do not count", {{0, QEvent::MouseButtonRelease, Qt::LeftButton}}, {}},
    };
    // The events go to the window handle, which windowHandle() returns only once the widget has
    // been shown.
    QWidget window;
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    // A fixed origin lets the expected times be compared exactly as offsets.
    const QDateTime origin = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock lambda captures this by reference, so assigning it before each send moves the
        // monitor's idea of now; each case builds a new monitor at -5000.
        qint64 nowMs = -5000;
        MouseActivityMonitor monitor(nullptr, [&] { return origin.addMSecs(nowMs); });
        EXPECT_EQ(monitor.lastActivity(), origin.addMSecs(-5000)) << "starts at its creation time";
        std::vector<qint64> counted;
        QObject::connect(&monitor, &MouseActivityMonitor::lastActivityChanged,
                         [&](const QDateTime& time) { counted.push_back(origin.msecsTo(time)); });
        for (const Sent& sent : c.events) {
            nowMs = sent.atMs;
            send(window.windowHandle(), sent);
        }
        EXPECT_EQ(counted, c.counted);
        // With nothing counted, there is no expected last time to compare, so the check is
        // skipped.
        if (!c.counted.empty()) {
            EXPECT_EQ(monitor.lastActivity(), origin.addMSecs(c.counted.back()));
        }
    }
}

TEST(MouseActivityMonitor, EventsStillReachTheWidget)
{
    // Counts the key presses that reach the widget; the monitor built afterwards has no parent and
    // the default clock.
    struct KeyWidget : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    } widget;
    widget.setFocusPolicy(Qt::StrongFocus);
    widget.show();
    MouseActivityMonitor monitor;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(&widget, &key);
    EXPECT_EQ(widget.keys, 1);
}

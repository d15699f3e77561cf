/*
 * Sends enter, leave and mouse events straight to a hyperlink label and checks the look it takes
 * on, the look it goes back to and when its click handler runs. Enter has to save the font style,
 * colour and cursor that Leave restores, so the tests vary what was there before and the order of
 * the events. No window is shown, as sendEvent needs neither a real pointer nor a visible widget.
 */
#include "controls/HyperLabel.h"
#include "platform/ui/scripteduiservices.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace Tarquil {
namespace {

void Enter(QWidget& widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&widget, &event);
}

void Leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// Delivered to the widget without a hit test, so the point may lie outside it, as in a drag off
// the label. The button counts as held on a press and as already up otherwise.
void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(THyperLabelTest, HoverAddsTheLinkLookAndLeavingRestoresIt)
{
    struct TCase {
        const char* Name;
        TFontStyles Style;
        TFontStyles HyperStyle;
        TFontStyles Hovered;
    };
    // Hovering adds the hyper style to the label's own: bold with underline shows both. An
    // underline that was there before must survive the leave, so the old style has to be restored
    // rather than the hover bits removed.
    const std::vector<TCase> cases = {
        { "plain", 0, fsUnderline, fsUnderline },
        { "bold", fsBold, fsUnderline, fsBold | fsUnderline },
        { "already underlined", fsUnderline | fsItalic, fsUnderline, fsUnderline | fsItalic },
        { "own hover style", fsBold, fsStrikeOut | fsItalic, fsBold | fsStrikeOut | fsItalic },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget panel;
        THyperLabel label(&panel);
        label.setText("Orders");
        QFont face = label.font();
        SetFontStyles(face, c.Style);
        label.setFont(face);
        label.SetFontColor(Qt::darkGreen);
        label.HyperStyle = c.HyperStyle;

        Enter(label);
        EXPECT_EQ(FontStyles(label.font()), c.Hovered);
        EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
        EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);

        Leave(label);
        EXPECT_EQ(FontStyles(label.font()), c.Style);
        EXPECT_EQ(label.FontColor(), QColor(Qt::darkGreen));
        // Setting an arrow cursor on leaving would not do: the attribute must be cleared again so
        // that the label goes on taking its parent's cursor.
        EXPECT_FALSE(label.testAttribute(Qt::WA_SetCursor));
    }
}

TEST(THyperLabelTest, RepeatedEnterAndOwnCursorKeepWhatWasThere)
{
    THyperLabel label;
    label.HyperColor = Qt::red;
    label.setCursor(Qt::IBeamCursor);
    Enter(label);
    // The second enter must not save the hover look as the one to restore, or the label would stay
    // red after the leave.
    Enter(label);
    EXPECT_EQ(label.FontColor(), QColor(Qt::red));
    Leave(label);
    EXPECT_EQ(FontStyles(label.font()), 0u);
    EXPECT_NE(label.FontColor(), QColor(Qt::red));
    EXPECT_EQ(label.cursor().shape(), Qt::IBeamCursor);
    // A leave without an enter changes nothing.
    Leave(label);
    EXPECT_EQ(label.cursor().shape(), Qt::IBeamCursor);
}

TEST(THyperLabelTest, ClickIsAPressAndReleaseInsideWithTheLeftButton)
{
    THyperLabel label;
    label.setText("Next page");
    label.resize(80, 20);
    label.SetHint("#NEXT");
    label.SetShowHint(false);
    EXPECT_TRUE(label.toolTip().isEmpty());
    label.SetShowHint(true);
    EXPECT_EQ(label.toolTip(), "#NEXT");

    QStringList followed;
    label.OnClick = [&](QObject* sender) { followed << qobject_cast<THyperLabel*>(sender)->Hint(); };

    // Of the attempts below, just this first pair counts as a click, so the hint is recorded once.
    // The release at x = 200 is outside the 80 pixel wide label and also has to end the press, or
    // the last release would pass for a click.
    Mouse(label, QEvent::MouseButtonPress, { 5, 5 });
    Mouse(label, QEvent::MouseButtonRelease, { 6, 6 });
    Mouse(label, QEvent::MouseButtonPress, { 5, 5 });
    Mouse(label, QEvent::MouseButtonRelease, { 200, 6 }); // released outside
    Mouse(label, QEvent::MouseButtonPress, { 5, 5 }, Qt::RightButton);
    Mouse(label, QEvent::MouseButtonRelease, { 5, 5 }, Qt::RightButton);
    Mouse(label, QEvent::MouseButtonRelease, { 5, 5 }); // no press before it
    EXPECT_EQ(followed, QStringList { "#NEXT" });
}

TEST(THyperLabelTest, AFailingClickHandlerIsReported)
{
    TScriptedUiServices ui;
    // Declared after ui, so the scope ends while the services it refers to still exist.
    TUiServicesScope scope(ui);
    THyperLabel label;
    label.resize(80, 20);
    label.OnClick = [](QObject*) { throw std::runtime_error("Card not found"); };
    Mouse(label, QEvent::MouseButtonPress, { 5, 5 });
    Mouse(label, QEvent::MouseButtonRelease, { 5, 5 });
    ASSERT_EQ(ui.Shown().size(), 1);
    EXPECT_EQ(ui.Shown()[0].Kind, "error");
}

} // namespace
} // namespace Tarquil

/*
 * Notes selected drawing calls in a list and then passes them on to Fusion, so a widget paints as
 * usual while a test looks at what was drawn. The list is mutable because the drawing methods are
 * const. Nothing here empties it, so repeated paints add up until the test clears it.
 */
#include "recordingstyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace Tarquil::Test {

TRecordingStyle::TRecordingStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void TRecordingStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_PanelItemViewItem) {
        // The cast gives null for an option of another type, and then nothing is recorded.
        if (auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            Drawn.push_back({ TDrawn::dkFill, option->rect, item->backgroundBrush.color(), {} });
    } else if (element == PE_IndicatorCheckBox) {
        Drawn.push_back({ TDrawn::dkCheck, option->rect, {},
            (option->state & State_On) ? QStringLiteral("on") : QStringLiteral("off") });
    } else if (element == PE_FrameFocusRect) {
        Drawn.push_back({ TDrawn::dkFocus, option->rect, {}, {} });
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TRecordingStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
    bool enabled, const QString& text, QPalette::ColorRole role) const
{
    // The pen is read on entry, before the forwarded call can switch it to the colour of `role`.
    Drawn.push_back({ TDrawn::dkText, rect, painter->pen().color(), text });
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
}

std::vector<TDrawn> TRecordingStyle::In(const QRect& area) const
{
    std::vector<TDrawn> found;
    // An item must lie wholly inside: for an area 100 wide from x 0, one 50 wide at x 10 is found,
    // one 20 wide at x 90 is not.
    for (const TDrawn& drawn : Drawn)
        if (area.contains(drawn.Rect))
            found.push_back(drawn);
    return found;
}

} // namespace Tarquil::Test

#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QRect>
#include <QString>

#include <vector>

namespace Tarquil::Test {

// What a style was asked to draw, in order.
struct TDrawn {
    enum Kind { dkFill, dkText, dkCheck, dkFocus } What;
    QRect Rect;
    QColor Color; // fill: the brush; text: the pen
    QString Text; // text: the text; check: "on" or "off"
};

// A style that records what is drawn through it, and draws it with Fusion.
class TRecordingStyle : public QProxyStyle {
public:
    TRecordingStyle();
    mutable std::vector<TDrawn> Drawn;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
        const QString& text, QPalette::ColorRole role = QPalette::NoRole) const override;
    // The drawn items whose rectangle lies in the given one.
    std::vector<TDrawn> In(const QRect& area) const;
};

} // namespace Tarquil::Test

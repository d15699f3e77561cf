/*
 * Gives a label its link behaviour from four mouse events. Entering saves the cursor, font styles
 * and colour and then applies the hover look; leaving puts the saved values back, and FHovered
 * ties the two together. Press and release share FPressed, so that a click is a left press
 * followed by a left release inside the label.
 */
#include "HyperLabel.h"

#include "platform/ui/guarded.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>

namespace Tarquil {

TFontStyles FontStyles(const QFont& font)
{
    TFontStyles styles = 0;
    if (font.bold())
        styles |= fsBold;
    if (font.italic())
        styles |= fsItalic;
    if (font.underline())
        styles |= fsUnderline;
    if (font.strikeOut())
        styles |= fsStrikeOut;
    return styles;
}

// Writes all four attributes, so a style missing from the flags is switched off, not left alone.
// That is how leaveEvent takes away an underline that enterEvent added.
void SetFontStyles(QFont& font, TFontStyles styles)
{
    font.setBold(styles & fsBold);
    font.setItalic(styles & fsItalic);
    font.setUnderline(styles & fsUnderline);
    font.setStrikeOut(styles & fsStrikeOut);
}

THyperLabel::THyperLabel(QWidget* parent)
    : QLabel(parent)
{
    FOldColor = FontColor();
    FOldStyle = FontStyles(font());
}

QColor THyperLabel::FontColor() const
{
    return palette().color(foregroundRole());
}

void THyperLabel::SetFontColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(foregroundRole(), color);
    setPalette(colours);
}

void THyperLabel::SetHint(const QString& hint)
{
    FHint = hint;
    UpdateToolTip();
}

void THyperLabel::SetShowHint(bool show)
{
    FShowHint = show;
    UpdateToolTip();
}

void THyperLabel::UpdateToolTip()
{
    // Qt shows no tip for an empty text, so the hint stays in FHint while it is hidden.
    setToolTip(FShowHint ? FHint : QString());
}

void THyperLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    // A second enter without a leave would take the hover look for the one to return to.
    if (FHovered)
        return;
    FHovered = true;
    // Tells a cursor set on this label from one inherited from the parent. cursor() answers in
    // both cases, so without this flag leaving would pin the inherited shape to the label.
    FOldCursorSet = testAttribute(Qt::WA_SetCursor);
    FOldCursor = cursor();
    setCursor(Qt::PointingHandCursor);
    QFont face = font();
    FOldStyle = FontStyles(face);
    FOldColor = FontColor();
    // The hover styles join the old ones: bold (1) with underline (4) gives 5.
    SetFontStyles(face, FOldStyle | HyperStyle);
    setFont(face);
    SetFontColor(HyperColor);
}

void THyperLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (!FHovered)
        return;
    FHovered = false;
    if (FOldCursorSet)
        setCursor(FOldCursor);
    else
        unsetCursor();
    QFont face = font();
    SetFontStyles(face, FOldStyle);
    setFont(face);
    SetFontColor(FOldColor);
}

void THyperLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        FPressed = true;
}

void THyperLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    const bool click
        = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        FPressed = false;
    if (click && OnClick)
        guarded([&] { OnClick(this); });
}

} // namespace Tarquil

#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QString>

#include <functional>

namespace Tarquil {

// Font styles of a label, as a set of flags.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

TFontStyles FontStyles(const QFont& font);
void SetFontStyles(QFont& font, TFontStyles styles);

// A label that looks like a link while the mouse is over it: the hand cursor, `HyperStyle` added
// to the font's style and the font in `HyperColor`; leaving brings back what was there before.
class THyperLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit THyperLabel(QWidget* parent = nullptr);

    // The link text; stored only.
    QString Hyper;
    QColor HyperColor = Qt::blue;
    TFontStyles HyperStyle = fsUnderline;

    // The font colour (the label's text colour).
    QColor FontColor() const;
    void SetFontColor(const QColor& color);
    // The hint text (the link's target); shown as a tool tip only while ShowHint is on.
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool show);

    // A left click inside the label; entered through the exception barrier.
    std::function<void(QObject* sender)> OnClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateToolTip();

    QCursor FOldCursor;
    bool FOldCursorSet = false;
    QColor FOldColor;
    TFontStyles FOldStyle = 0;
    bool FHovered = false;
    bool FPressed = false;
    QString FHint;
    bool FShowHint = false;
};

} // namespace Tarquil

/*
 * Builds a small fixed-size dialog in which Cancel, Escape and the close box all raise one stop
 * flag and leave the window open.
 */
#include "MyPrgres.h"

#include "platform/ui/componentregistry.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace Tarquil {

TMyDlg::TMyDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , FCancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    QFont face;
    face.setFamilies(
        { QStringLiteral("細明體"), QStringLiteral("MingLiU"), QStringLiteral("Noto Sans CJK TC") });
    face.setPixelSize(13);
    setFont(face);
    setFixedSize(149, 97);
    // Needs the size set above: 149 x 97 has its centre at (74, 48), so a screen centre of (960,
    // 540) puts the corner at (886, 492).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FCancelButton->setGeometry(36, 60, 75, 25);
    // Keeps Enter from pressing Cancel.
    FCancelButton->setAutoDefault(false);
    connect(FCancelButton, &QPushButton::clicked, this, [this] { FStop = true; });
    RegisterApplicationComponent(this);
}

void TMyDlg::reject()
{
    FStop = true;
}

void TMyDlg::closeEvent(QCloseEvent* event)
{
    FStop = true;
    event->ignore();
}

} // namespace Tarquil

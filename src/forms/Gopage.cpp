/*
 * Asks for a page number in a small fixed-size dialog. The constructor builds the controls and
 * routes the events of PageNum through eventFilter, which selects the text on focus and turns
 * Enter into a click on OK. The caller sets the spin box's maximum and value before running the
 * dialog, and reads the value after it was accepted.
 */
#include "Gopage.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace Tarquil {

TGoPageForm::TGoPageForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , OKBtn(new QPushButton(QStringLiteral("OK"), this))
    , CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
    , Bevel1(new QFrame(this))
    , PageNum(new QSpinBox(this))
{
    setObjectName(QStringLiteral("GoPageForm"));
    setWindowTitle(QStringLiteral("Go to Page Number"));
    QFont face(QStringLiteral("Tahoma"));
    face.setBold(true);
    setFont(face);
    setFixedSize(222, 112);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 206, 56);
    PageNum->setObjectName(QStringLiteral("PageNum"));
    PageNum->setMinimum(1);
    PageNum->setValue(1);
    PageNum->setGeometry(58, 22, 106, 28);
    // Focus and key events go to the spin box, not to the dialog, so they can only be seen here
    // through a filter.
    PageNum->installEventFilter(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(30, 76, 75, 28);
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(117, 76, 75, 28);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    PageNum->setFocus();
}

bool TGoPageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PageNum) {
        if (event->type() == QEvent::FocusIn) {
            // After the spin box's own handling, which places the cursor.
            QTimer::singleShot(0, PageNum, [box = PageNum] { box->selectAll(); });
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The typed text must become the value before OK closes the dialog. Returning true
                // then keeps the key from going on to the default button.
                PageNum->interpretText();
                OKBtn->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Tarquil

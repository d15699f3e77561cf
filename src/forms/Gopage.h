#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QSpinBox;

namespace Tarquil {

// The dialog that asks for a page number. Entering PageNum selects its text; Enter in it
// presses OK.
class TGoPageForm : public QDialog {
    Q_OBJECT
public:
    explicit TGoPageForm(QWidget* parent = nullptr);

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QFrame* Bevel1;
    QSpinBox* PageNum; // minimum 1

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Tarquil

#pragma once

#include <QDialog>

class QPushButton;

namespace Tarquil {

// The stay-on-top record dialog of a report: its Cancel button sets `Stop`, which the report
// reads between records. The dialog stays open until its user frees it. An application
// component from its creation. Fixed size (149 x 97 at first): its user sizes it with setFixedSize.
class TMyDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMyDlg(QWidget* parent = nullptr);

    QPushButton* CancelButton() const { return FCancelButton; }

    bool Stop() const { return FStop; }
    void SetStop(bool stop) { FStop = stop; }

    // Escape and the close box count as Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* FCancelButton;
    bool FStop = false;
};

} // namespace Tarquil

#pragma once

#include "dbedit.h"

namespace Tarquil {

// The edit of a date field. On entering, a field without an edit mask of its own takes
// DefaultEditMask (when AutoApplyEditMask is set), which the edit then shows. Leaving a changed
// text that holds nothing but the mask's literals and blanks writes an empty value (null), not an
// unconvertible text. A digit typed while the field is null first fills in today's date, over
// which the digit then types.
class TDateTimePickerDBEdit : public TDBEdit {
    Q_OBJECT
    Q_PROPERTY(bool AutoApplyEditMask MEMBER FAutoApplyEditMask)
    Q_PROPERTY(QString DefaultEditMask MEMBER FDefaultEditMask)
public:
    explicit TDateTimePickerDBEdit(QWidget* parent = nullptr)
        : TDBEdit(parent)
    {
    }

    bool AutoApplyEditMask() const { return FAutoApplyEditMask; }
    void SetAutoApplyEditMask(bool value) { FAutoApplyEditMask = value; }
    QString DefaultEditMask() const { return FDefaultEditMask; }
    void SetDefaultEditMask(const QString& mask) { FDefaultEditMask = mask; }

    bool FAutoApplyEditMask = false;
    QString FDefaultEditMask;

protected:
    void KeyPress(QChar& key) override;
    void DoEnter() override;
    void DoExit() override;
};

} // namespace Tarquil

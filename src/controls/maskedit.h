#pragma once

#include "edit.h"
#include "platform/ui/editmask.h"

namespace Tarquil {

// An edit under an edit mask of the platform's language (editmask.h), shown through Qt's input mask.
class TCustomMaskEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
public:
    explicit TCustomMaskEdit(QWidget* parent = nullptr)
        : TCustomEdit(parent)
    {
    }

    QString EditMask() const { return FEditMask; }
    // Keeps the characters typed so far where the new mask has room for them.
    void SetEditMask(const QString& mask);
    bool IsMasked() const { return !FMask.IsEmpty(); }

    // The platform's text: under a mask, blanks read as spaces and the literals are kept unless the
    // mask says otherwise; without one, Qt's text.
    QString Text() const;
    // What the edit shows, blanks included.
    QString EditText() const { return displayText(); }
    // Nothing but the mask's literals and blanks (or nothing at all without a mask).
    bool IsBlank() const { return IsBlankMaskText(FMask, displayText()); }

protected:
    // A character the mask refuses beeps.
    void DefaultKey(QKeyEvent* event) override;

private:
    QString FEditMask;
    TQtEditMask FMask;
};

// The unbound masked edit.
class TMaskEdit : public TCustomMaskEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr)
        : TCustomMaskEdit(parent)
    {
    }
};

} // namespace Tarquil

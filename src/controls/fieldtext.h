#pragma once

#include "platform/db/datalink.h"

#include <QString>
#include <QStringView>

#include <functional>

class QInputMethodEvent;
class QWidget;

namespace Tarquil {

// The tie of a data-aware text control (edit, date edit, memo) to its field: the field link and its
// callbacks; what the control shows (the field's edit text while the control has the focus and may
// modify the field, its display text otherwise; a blob's content as it is); editing from the first
// change; the key rules; and the text written back when the record is updated.
//
// The control stays read-only while it cannot write: it is writable while the dataset is being
// edited, and while it has the focus over a field it may modify (so that an input method can start
// typing), in which case its first change puts the dataset into edit state.
class TFieldText {
public:
    struct TControl {
        // The text to write into the field.
        std::function<QString()> Text;
        // The control's content as Show takes it back.
        std::function<QString()> Content;
        // Shows a text (the control's change signals are ignored meanwhile).
        std::function<void(const QString&)> Show;
        std::function<void(bool)> SetReadOnly;
        // Runs before the field's text is shown: the control takes what else it needs of the field.
        std::function<void(TField*)> Prepare = {};
    };
    // Takes over the link's callbacks; the link outlives the tie.
    TFieldText(TFieldDataLink& link, TControl control);
    TFieldText(const TFieldText&) = delete;
    TFieldText& operator=(const TFieldText&) = delete;

    TFieldDataLink& Link;

    TField* Field() const { return Link.Field(); }
    // The control may have become writable or not (the link's read-only changed).
    void UpdateReadOnly();

    bool Focused() const { return FFocused; }
    // Entering and leaving: the control shows the field again, in the form for the new state.
    void SetFocused(bool focused);
    // Shows the field's value again, dropping the control's change.
    void Reset() { Link.Reset(); }
    // True while the control's text is being set from the field.
    bool Loading() const { return FLoading; }

    // The key-press rule: a printable character the field does not accept beeps and is dropped; one
    // that changes the text (a printable one, or one of `editing`, the control characters that edit)
    // first asks for edit state and is dropped when it cannot have it. Returns true for Esc, which
    // it resets and drops.
    bool KeyPress(QChar& key, QStringView editing);
    // The key-down rule: the keys that edit without a character (Delete, Shift+Insert) first ask
    // for edit state, and are dropped (`key` 0) when it cannot be had.
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    // Before an input method's text: edit state first; false when the event is to be dropped.
    bool EditForInput(const QInputMethodEvent& event);

    // The control's text changed: by the user (`user`) or by the program. A user's change while the
    // dataset is not being edited asks for edit state and keeps the change; when there is none to
    // be had, the field's value comes back.
    void Changed(bool user);

private:
    TControl FControl;
    bool FFocused = false;
    bool FLoading = false;

    void DataChange();
    bool Writable() const;
};

// A user's change made while the link was not editing: asks for edit state, which shows the record
// again, and puts the control's content back over it. False when edit state cannot be had.
bool KeepUserChange(TFieldDataLink& link, const std::function<QString()>& content,
    const std::function<void(const QString&)>& show);

} // namespace Tarquil

#pragma once

#include "datacontrol.h"
#include "fieldtext.h"
#include "memo.h"

namespace Tarquil {

// The data-aware memo: the text of a field of its data source, a memo's content as it is. Like the
// data-aware edit (dbedit.h) it is read-only while it cannot write, starts editing with the first
// change, brings the field's value back on Esc and writes its text when it is left.
class TDBMemo : public TCustomMemo, public TDataControl {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    void SetReadOnly(bool value) override;

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override { FText.KeyDown(key, shift); }
    void KeyPress(QChar& key) override;
    void DoEnter() override { FText.SetFocused(true); }
    void DoExit() override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    TFieldText FText;
};

} // namespace Tarquil

#pragma once

#include "datacontrol.h"
#include "fieldtext.h"
#include "maskedit.h"

namespace Tarquil {

// The data-aware edit: a masked edit on a field of its data source, under the field's edit mask.
// Read-only while it cannot write (fieldtext.h); the first change puts the dataset into edit state;
// Esc brings the field's value back; leaving writes the text into the field, and a text the field
// refuses keeps the focus in the edit and is reported.
class TDBEdit : public TCustomMaskEdit, public TDataControl {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    void SetReadOnly(bool value) override;
    // Shows the field's value again, dropping what was typed.
    void Reset();

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override { FText.KeyDown(key, shift); }
    void KeyPress(QChar& key) override;
    void DoEnter() override;
    void DoExit() override;
    void inputMethodEvent(QInputMethodEvent* event) override;

    TFieldText& FieldText() { return FText; }

private:
    void Show(const QString& text);
    void Prepare(TField* field);

    TFieldText FText;
};

} // namespace Tarquil

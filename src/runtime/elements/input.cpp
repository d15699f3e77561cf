#include "controls/DBEditDateTimePicker.h"
#include "controls/button.h"
#include "controls/checkbox.h"
#include "controls/dbcheckbox.h"
#include "controls/dbedit.h"
#include "controls/dbmemo.h"
#include "controls/edit.h"
#include "controls/maskedit.h"
#include "controls/memo.h"
#include "controls/myDBLookup.h"
#include "controls/speedbutton.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/color.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

#include <cmath>

// Input elements (`input`, `textarea`): one edit control on the card's record panel, bound to a
// field of the current data source or unbound; outside form mode copied into HTML output as markup.

namespace Tarquil {

namespace {

// The control kinds, in the order the kind table tests them.
enum class TInputKind { File, Graphic, Memo, CheckBox, Button, SpeedButton, Date, Lookup, Text };

struct TInputAttributes {
    QString Name, Value, Type, Field, Title, Lookup, Color, OnClick, OnEnter, Accepted;
    double Size = 0;
    int Width = 0, Height = 0, Rows = 0, Cols = 0;
    bool ReadOnly = false, Checked = false;
};

// A bound field's kind overrides the element's: date and time fields edit as dates, pictures and
// memos as theirs.
QString FieldType(const TField* field, const QString& type)
{
    const TFieldType dataType = field->DataType();
    if (dynamic_cast<const TDateTimeField*>(field) != nullptr || dataType == ftDate || dataType == ftDateTime
        || dataType == ftTimeStamp)
        return QStringLiteral("date");
    if (dataType == ftGraphic)
        return QStringLiteral("graphic");
    if (dataType == ftMemo)
        return QStringLiteral("memo");
    return type;
}

TInputKind KindOf(const QString& type, bool lookup)
{
    static const QHash<QString, TInputKind> kinds = {
        { QStringLiteral("file"), TInputKind::File },
        { QStringLiteral("graphic"), TInputKind::Graphic },
        { QStringLiteral("memo"), TInputKind::Memo },
        { QStringLiteral("checkbox"), TInputKind::CheckBox },
        { QStringLiteral("button"), TInputKind::Button },
        { QStringLiteral("speedbutton"), TInputKind::SpeedButton },
        { QStringLiteral("date"), TInputKind::Date },
    };
    return kinds.value(type, lookup ? TInputKind::Lookup : TInputKind::Text);
}

// An edit's own read-only switch; false for a control without one.
bool MakeReadOnly(QWidget* control)
{
    if (auto* data = dynamic_cast<TDataControl*>(control))
        data->SetReadOnly(true);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setReadOnly(true);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        text->setReadOnly(true);
    else
        return false;
    return true;
}

// The event words an `onevent` child wires on each kind; the others are registered only.
struct TEditEvents {
    TCustomCheckBox* CheckBox = nullptr;
    TDBLookupCombo* Combo = nullptr;
    TControlEvents* Edit = nullptr;
};

} // namespace

void TCard::_input(TXmlNode* node)
{
    if (!FormMode()) {
        ParseHTML(node);
        return;
    }
    TInputAttributes a;
    QString rawValue;
    ReadAttributes(node,
        { TAttribute::Text("name", a.Name), TAttribute::Raw("value", rawValue),
            TAttribute::Text("type", a.Type), TAttribute::Text("field", a.Field),
            TAttribute::Call("size", [&](const QString& value) { a.Size = StrToFloat(value); }),
            TAttribute::Text("title", a.Title), TAttribute::Text("lookup", a.Lookup),
            TAttribute::Text("color", a.Color), TAttribute::Flag("readonly", a.ReadOnly),
            TAttribute::Flag("checked", a.Checked), TAttribute::Int("width", a.Width),
            TAttribute::Int("height", a.Height), TAttribute::Int("rows", a.Rows),
            TAttribute::Int("cols", a.Cols), TAttribute::Text("onclick", a.OnClick),
            TAttribute::Text("onenter", a.OnEnter), TAttribute::Line(),
            TAttribute::Text("format", a.Accepted), TAttribute::Text("autodropdown", a.Accepted),
            TAttribute::Text("oncustomdlg", a.Accepted) });
    if (node->NodeName() == QLatin1String("textarea"))
        a.Type = QStringLiteral("memo");
    if (a.Name.isEmpty())
        a.Name = FZib->DefaultName(node);
    QWidget* panel = Form.RecordPanel;
    if (panel == nullptr)
        return;

    // A file input is an edit of its own, bound or not.
    const bool bound = !a.Field.isEmpty() && a.Type != QLatin1String("file");
    TDataSource* source = nullptr;
    TField* field = nullptr;
    if (bound) {
        source = BindingSource(node, a.Field);
        if (source == nullptr)
            return;
        TDataSet* dataSet = source->DataSet();
        if (dataSet != nullptr) {
            field = FindFieldCI(dataSet, a.Field);
            if (field == nullptr)
                field = dataSet->FindField(a.Field);
        }
        if (field == nullptr) {
            FZib->msg(QStringLiteral("Field not find: ") + a.Field);
            RunState.IsExit = true;
            return;
        }
        a.Type = FieldType(field, a.Type);
    }

    // The value: once for a bound control; an unbound one's is interpolated again, its variable's
    // first value.
    QString value, initial;
    if (bound) {
        value = EV(rawValue);
    } else {
        initial = EV(EVEscaped(rawValue, value));
        FZib->Evaluator()->SetVar(a.Name, Value(initial));
    }

    const TInputKind kind = KindOf(a.Type, !a.Lookup.isEmpty());
    if (kind == TInputKind::Graphic) {
        // The picture field binds itself and keeps the read-only rules; its width is its own.
        const QColor color = bound && !a.Color.isEmpty() ? HexToColor(a.Color) : QColor();
        if (QWidget* picture
            = MakePictureField(a.Name, source, bound ? field : nullptr, a.Width, a.Height, a.ReadOnly, color))
            LayoutInline(QStringLiteral("INPUT"), picture);
        return;
    }

    // Measured on the form's canvas.
    const QFont canvas = Form.NEO ? Form.NEO->font() : Form.FFont;
    const int cw = TextWidth(canvas, QStringLiteral("0"));
    const int ch = TextHeight(canvas, QStringLiteral("0"));
    // A check box raises the click guard while it is bound; it is down however the element ends.
    const auto lowerGuard = qScopeGuard([this] { Form.is_click = false; });

    QWidget* control = nullptr;
    TSpeedButton* browse = nullptr;
    TEditEvents events;
    auto setOnEnter = [&](TControlEvents& edit, TControlHint& hint) {
        if (a.OnEnter.isEmpty())
            return;
        hint.SetHint(a.OnEnter);
        edit.OnEnter = ControlEvent(&TCard::DoEditEnter);
    };
    auto setOnClick = [&](TControlHint& hint, TNotifyEvent& onClick) {
        if (a.OnClick.isEmpty())
            return;
        hint.SetHint(a.OnClick);
        onClick = ControlEvent(&TCard::DoClick);
    };

    switch (kind) {
    case TInputKind::File: {
        auto* edit = new TEdit(panel);
        edit->setObjectName(a.Name);
        WireEditKeys(*edit);
        edit->setText(initial);
        setOnEnter(*edit, *edit);
        edit->OnExit = ControlEvent(&TCard::DoEditExit);
        events.Edit = edit;
        control = edit;
        browse = new TSpeedButton(panel);
        browse->setText(QStringLiteral("..."));
        browse->resize(DefaultControlSize(TControlKind::SpeedButton).Width, edit->height());
        const QPointer<TZib> zib(FZib);
        const QPointer<TEdit> target(edit);
        browse->OnClick = [this, zib, target](QObject*) {
            if (!zib || !target)
                return;
            QString path = target->text();
            if (!Ui().OpenFileName(path))
                return;
            target->setText(path);
            StoreControlValue(target->objectName(), path);
        };
        break;
    }
    case TInputKind::Graphic:
        break;
    case TInputKind::Memo:
        if (bound) {
            auto* memo = new TDBMemo(panel);
            memo->setObjectName(a.Name);
            memo->SetHint(a.Name);
            control = memo;
        } else {
            auto* memo = new TMemo(panel);
            memo->setObjectName(a.Name);
            memo->SetScrollBars(ssVertical);
            const TXmlNode* first = node->FirstChild();
            memo->setPlainText(first != nullptr ? first->NodeValue() : QString());
            control = memo;
        }
        break;
    case TInputKind::CheckBox: {
        TCustomCheckBox* box = nullptr;
        if (bound) {
            auto* dbBox = new TDBCheckBox(panel);
            int pos = 1;
            dbBox->SetValueChecked(GetToken(value, QStringLiteral(";"), pos));
            if (pos > 0) {
                const QString unchecked = GetToken(value, QStringLiteral(";"), pos);
                if (!unchecked.isEmpty())
                    dbBox->SetValueUnchecked(unchecked);
            }
            box = dbBox;
        } else {
            box = new TCheckBox(panel);
            box->SetHint(value);
        }
        box->setObjectName(a.Name);
        box->SetAllowGrayed(false);
        WireEditKeys(*box);
        box->OnExit = ControlEvent(&TCard::DoEditExit);
        if (!a.Title.isEmpty()) {
            box->setText(a.Title);
            a.Size = double(TextWidth(canvas, a.Title)) / cw + 2;
        } else {
            a.Size = 1;
        }
        if (!bound) {
            FZib->Evaluator()->SetVar(a.Name, Value(QString("")));
            if (a.Checked) {
                box->setChecked(true);
                FZib->Evaluator()->SetVar(a.Name, Value(value));
            }
        }
        events.CheckBox = box;
        control = box;
        break;
    }
    case TInputKind::Button: {
        auto* button = new TButton(panel);
        button->setObjectName(a.Name);
        button->setText(value);
        SetTabStop(button, false);
        button->resize(TextWidth(canvas, value) + 20, button->height());
        setOnClick(*button, button->OnClick);
        control = button;
        break;
    }
    case TInputKind::SpeedButton: {
        auto* button = new TSpeedButton(panel);
        button->setText(value);
        if (!value.isEmpty())
            a.Size = double(value.size()) + 2;
        setOnClick(*button, button->OnClick);
        control = button;
        break;
    }
    case TInputKind::Date: {
        const QString mask = Settings().Values(QStringLiteral("EditMask"));
        if (a.Size == 0)
            a.Size = 14;
        TCustomEdit* edit = nullptr;
        if (bound) {
            auto* date = new TDateTimePickerDBEdit(panel);
            date->SetDefaultEditMask(mask);
            date->SetAutoApplyEditMask(true);
            edit = date;
        } else {
            auto* date = new TMaskEdit(panel);
            date->SetEditMask(mask);
            date->setText(QString());
            if (!initial.isEmpty())
                date->setText(initial);
            edit = date;
        }
        edit->setObjectName(a.Name);
        WireEditKeys(*edit);
        edit->OnExit = ControlEvent(&TCard::DoEditExit);
        setOnEnter(*edit, *edit);
        control = edit;
        break;
    }
    case TInputKind::Lookup: {
        TDataSource* lookup = MyLookup(a.Lookup);
        if (lookup == nullptr)
            return;
        auto* combo = new TDBLookupCombo(panel);
        combo->setObjectName(a.Name);
        combo->SetLookupSource(lookup);
        combo->resize(combo->width(), 6);
        if (TDataSet* list = lookup->DataSet(); list != nullptr && list->FieldCount() > 0) {
            QStringList names;
            int widths = 0;
            for (int i = 0; i < list->FieldCount(); ++i) {
                names << list->Fields(i)->FieldName();
                widths += list->Fields(i)->DisplayWidth();
            }
            combo->SetLookupField(names.first());
            combo->SetLookupDisplay(names.join(u';'));
            combo->SetDropDownWidth(cw * widths + 30);
        }
        combo->SetDropDownCount(14);
        combo->SetHint(a.Lookup);
        WireEditKeys(*combo);
        if (!bound) {
            combo->setText(value);
            combo->OnExit = ControlEvent(&TCard::DoEditExit);
        }
        events.Combo = combo;
        control = combo;
        break;
    }
    case TInputKind::Text:
        if (bound) {
            auto* edit = new TDBEdit(panel);
            edit->setObjectName(a.Name);
            WireEditKeys(*edit);
            if (a.Type == QLatin1String("password"))
                edit->setEchoMode(QLineEdit::Password);
            events.Edit = edit;
            control = edit;
        } else {
            auto* edit = new TEdit(panel);
            edit->setObjectName(a.Name);
            WireEditKeys(*edit);
            if (a.Type == QLatin1String("password"))
                edit->setEchoMode(QLineEdit::Password);
            edit->setText(initial);
            setOnEnter(*edit, *edit);
            edit->OnExit = ControlEvent(&TCard::DoEditExit);
            events.Edit = edit;
            control = edit;
        }
        break;
    }
    if (control == nullptr)
        return;
    // `readonly` holds for every kind of edit, bound or not.
    const bool readOnly = a.ReadOnly && MakeReadOnly(control);
    if (readOnly && !bound) {
        SetControlColor(control, Form.FReadOnlyColor);
        SetTabStop(control, false);
    }

    // The element's events; memos, dates and buttons register none.
    if (events.CheckBox != nullptr || events.Combo != nullptr || events.Edit != nullptr) {
        static const QString oneventName = QStringLiteral("onevent");
        const QList<TXmlNode*> children = node->ChildNodes();
        for (TXmlNode* child : children) {
            if (!child->IsElement() || child->NodeName() != oneventName)
                continue;
            const QString word = EV(child->GetAttribute(QStringLiteral("type")));
            AddEvent(a.Name + word, child);
            const bool enter = word == QLatin1String("onenter");
            const bool exit = word == QLatin1String("onexit");
            if (events.CheckBox != nullptr && word == QLatin1String("onclick")) {
                Form.is_click = true;
                events.CheckBox->OnClick = ControlEvent(&TCard::DoEditClick);
            } else if (events.Combo != nullptr && word == QLatin1String("oncloseup")) {
                events.Combo->OnCloseUp = ControlEvent(&TCard::DoLookupComboCloseUp);
            } else if (TControlEvents* edit = events.Combo ? events.Combo : events.Edit;
                       edit && (enter || exit)) {
                (enter ? edit->OnEnter : edit->OnExit)
                    = ControlEvent(enter ? &TCard::DoEditEnter : &TCard::DoEditExit);
            }
        }
    }

    // The width, in characters of the form's canvas where the element gives them.
    auto chars = [cw](double count) { return int(std::lround(count * cw + 6)); };
    auto byRows = [&] {
        control->resize(control->width(), ch * a.Rows);
        return cw * a.Cols + 6;
    };
    int w = control->width();
    if (bound) {
        if (a.Rows > 0)
            w = byRows();
        else if (a.Size > 0)
            w = chars(a.Size);
        else if (field->Size() > 0)
            w = field->Size() * cw + 6;
    } else if (a.Size > 0) {
        w = chars(a.Size);
    } else if (a.Rows > 0) {
        w = byRows();
    }

    if (bound) {
        control->setFont(Form.FLabelFont);
        if (!a.Color.isEmpty())
            SetControlColor(control, HexToColor(a.Color));
        if (!Writable)
            field->SetReadOnly(true);
        bool accepted = false;
        try {
            accepted
                = SetControlDataSource(control, source) && SetControlDataField(control, field->FieldName());
        } catch (const EInvalidOperation& error) {
            // A combo's lookup on the dataset it writes.
            ReportError(FZib->AtLine(error.Message()));
        }
        if (!accepted) {
            // Unplaced, it would cover the form's first line.
            delete control;
            return;
        }
        Form.is_click = false;
        if (readOnly || field->ReadOnly() || field->Calculated()) {
            SetControlColor(control, Form.FReadOnlyColor);
            SetTabStop(control, false);
        }
        if (kind == TInputKind::Text && (field->DataType() == ftString || field->DataType() == ftWideString)
            && field->Size() > 0)
            static_cast<TDBEdit*>(control)->setMaxLength(field->Size());
    }

    control->resize(w, control->height());
    control->show();
    LayoutInline(QStringLiteral("INPUT"), control);
    if (browse != nullptr) {
        browse->show();
        LayoutInline(QStringLiteral("INPUT"), browse);
    }
}

} // namespace Tarquil

#include "controls/mydbgrids.h"
#include "expr/mysys.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/floattext.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

#include <algorithm>

// The grid element (`dbgrid`): a data grid on the current data source with plain, check-box,
// lookup and button columns, its events and its colour rules. Form mode only.

namespace Tarquil {

namespace {

const QString columnName = QStringLiteral("column");
const QString itemName = QStringLiteral("item");
const QString canvasName = QStringLiteral("canvas");
const QString oneventName = QStringLiteral("onevent");

} // namespace

void TCard::_dbgrid(TXmlNode* node)
{
    if (!FormMode())
        return;
    QString name, bgcolor, width;
    bool parent = false, multiSelect = false, hasWidth = false;
    int fontSize = 10, height = 0;
    ReadAttributes(node,
        { TAttribute::Text("name", name), TAttribute::Flag("parent", parent),
            TAttribute::Int("fontsize", fontSize), TAttribute::Text("bgcolor", bgcolor),
            TAttribute::Flag("multiselect", multiSelect), TAttribute::Flag("multi", multiSelect),
            TAttribute::Call("width",
                [&](const QString& value) {
                    width = value;
                    hasWidth = true;
                }),
            TAttribute::Int("height", height), TAttribute::Line(),
            // Accepted without effect; the grid's colour is not even evaluated.
            TAttribute::Skip("row"), TAttribute::Skip("rowheightpercent"), TAttribute::Skip("entertotab"),
            TAttribute::Skip("color") });
    const int line = FZib->CurrentLine();
    if (name.isEmpty())
        name = FZib->DefaultName(node);
    TDataSource* source = BindingSource(node, name);
    QWidget* owner = Form.NEO;
    QWidget* panel = Form.RecordPanel ? Form.RecordPanel.data() : owner;
    if (source == nullptr || panel == nullptr)
        return;

    auto* grid = new TmyDBGrid(parent && owner != nullptr ? owner : panel);
    if (multiSelect)
        grid->SetOptions(grid->Options() | GridOption(dgMultiSelect));
    grid->setObjectName(name);
    const QPointer<TZib> zib(FZib);
    grid->OnLog = [zib, line](QObject*, const QString& text) {
        if (zib)
            zib->msg(TZib::AtLine(text, line));
    };
    grid->SetDataSource(source);
    TDataSet* dataSet = source->DataSet();
    if (dataSet != nullptr)
        dataSet->SetGrid(grid);
    int gridWidth = 0;
    if (width.contains(QLatin1Char('%')))
        gridWidth = Layout().Cursor().DX;
    else if (hasWidth)
        gridWidth = StrToInt(width);
    grid->resize(gridWidth, height);
    TGridFont font = grid->Font();
    if (fontSize > 0)
        font.Face.setPointSize(fontSize);
    grid->SetFont(font);
    if (!bgcolor.isEmpty()) {
        Value color;
        Expression(bgcolor, true, color);
        if (!color.IsNull() && !color.IsEmpty())
            grid->SetColor(TColor(color.AsInteger()));
    }
    // Unplaced, a grid with `parent` stays hidden on the form until a document places it.
    grid->setVisible(!parent);

    auto rules = std::make_shared<TGridColorRules>();
    rules->Grid = name;
    int colourSwitches = 0, customDialogs = 0;
    const int digit = TextWidth(grid->Font().Face, QStringLiteral("0"));
    const int formDigit = TextWidth(owner != nullptr ? owner->font() : Form.FFont, QStringLiteral("0"));
    const QList<TXmlNode*> children = node->ChildNodes();
    const bool customColumns = std::any_of(
        children.begin(), children.end(), [](const TXmlNode* child) { return child->IsElement(); });
    TDBGridColumns* columns = grid->Columns();
    columns->BeginUpdate();
    const auto endUpdate = qScopeGuard([columns] { columns->EndUpdate(); });
    if (customColumns)
        columns->Clear();
    for (TXmlNode* child : children) {
        if (!child->IsElement())
            continue;
        const QString& kind = child->NodeName();
        if (kind == canvasName) {
            ++colourSwitches;
            continue;
        }
        if (kind == oneventName) {
            QString type;
            ReadAttributes(child, { TAttribute::Text("type", type), TAttribute::Line() });
            AddEvent(name + type, child);
            if (type == QLatin1String("ondblclick"))
                grid->OnDblClick = [this, zib](QObject* sender) {
                    if (zib)
                        DBGridDblClick(sender);
                };
            continue;
        }
        if (kind != columnName && kind != itemName)
            continue;

        QString fieldName, title, type, lookup, customDialog;
        int size = 0;
        bool color = false, bgColor = false;
        ReadAttributes(child,
            { TAttribute::Text("field", fieldName), TAttribute::Text("title", title),
                TAttribute::Int("size", size), TAttribute::Text("type", type),
                TAttribute::Text("lookup", lookup), TAttribute::Text("oncustomdlg", customDialog),
                TAttribute::Flag("color", color), TAttribute::Flag("bgcolor", bgColor),
                TAttribute::Skip("cnd"), TAttribute::Line() });
        colourSwitches += int(color) + int(bgColor);
        if (kind == columnName && (color || bgColor))
            rules->Rules.push_back({ child->GetAttribute(QStringLiteral("field")),
                child->GetAttribute(QStringLiteral("color")), child->GetAttribute(QStringLiteral("bgcolor")),
                child->GetAttribute(QStringLiteral("cnd")), FZib->CurrentLine() });
        if (fieldName.isEmpty())
            continue;
        TField* field = dataSet != nullptr ? FindFieldCI(dataSet, fieldName) : nullptr;
        if (field == nullptr && dataSet != nullptr)
            field = dataSet->FindField(fieldName);
        if (field == nullptr) {
            FZib->msg(QStringLiteral("Field not found: %1").arg(fieldName));
            continue;
        }
        if (title.isEmpty())
            title = field->DisplayLabel();
        if (size == 0)
            size = std::max(AnsiCodePage::System().ByteLength(title), field->Size());
        TmyColumn* column = columns->Add();
        column->SetField(field);
        column->Title()->SetAlignment(taCenter);
        column->Title()->SetCaption(title);
        size = std::max(size, int(title.size()));
        column->SetWidth(digit * size + 2);

        if (type == QLatin1String("checkbox")) {
            column->SetButtonStyle(cbsCheck);
        } else if (!lookup.isEmpty()) {
            TDataSource* list = MyLookup(lookup);
            TDataSet* listSet = list != nullptr ? list->DataSet() : nullptr;
            if (listSet == nullptr)
                return;
            QStringList names;
            int displayWidth = 0;
            for (int i = 0; i < listSet->FieldCount(); ++i) {
                names << listSet->Fields(i)->FieldName();
                displayWidth += listSet->Fields(i)->DisplayWidth();
            }
            column->SetButtonStyle(cbsLookup);
            column->SetLookupDataSet(listSet);
            column->SetLookupKeyFields(names.value(0));
            column->SetLookupResultField(names.join(QLatin1Char(';')));
            column->SetKeyFields(field->FieldName());
            column->SetDropDownWidth(formDigit * displayWidth + 30);
            const QString identity = ColumnIdentity(column);
            column->SetPickListText(identity);
            const QList<TXmlNode*> events = child->ChildNodes();
            for (TXmlNode* event : events) {
                if (!event->IsElement() || event->NodeName() != oneventName)
                    continue;
                // The word as written.
                const QString word = event->GetAttribute(QStringLiteral("type"));
                AddEvent(identity + word, event);
                if (word == QLatin1String("onenter"))
                    grid->OnColEnter = [this, zib](QObject* sender) {
                        if (zib)
                            DBGridColEnter(sender);
                    };
                else if (word == QLatin1String("onexit"))
                    grid->OnColExit = [this, zib](QObject* sender) {
                        if (zib)
                            DBGridColExit(sender);
                    };
                else if (word == QLatin1String("oncloseup"))
                    grid->OnColCloseUp = [this, zib](QObject* sender) {
                        if (zib)
                            DBGridColCloseUp(sender);
                    };
            }
        }
        if (!customDialog.isEmpty()) {
            ++customDialogs;
            column->SetButtonStyle(cbsEllipsis);
            column->SetPickListText(customDialog);
        }
    }

    grid->OnKeyDown = [this, zib](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        if (zib)
            DBGridKeyDown(sender, key, shift);
    };
    if (colourSwitches > 0)
        grid->OnDrawColumnCell = [this, zib, rules](QObject* sender, const QRect& rect, int dataCol,
                                     TmyColumn* column, TGridDrawState state) {
            if (zib)
                DBGridDrawColumnCell(*rules, sender, rect, dataCol, column, state);
        };
    if (customDialogs > 0)
        grid->OnEditButtonClick = [this, zib](QObject* sender) {
            if (zib)
                DBGridEditButtonClick(sender);
        };
    if (!parent)
        LayoutGrid(grid, hasWidth ? width : QStringLiteral("100%"));
}

} // namespace Tarquil

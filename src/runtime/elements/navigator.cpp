#include "controls/mydbctrls.h"
#include "controls/radiogroup.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/value.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <algorithm>

// Radio groups (`select`) on a form; navigators (`navigator`, `dbnavigator`): a data navigator on a
// form, a pager of a dataset's pages in every other mode.

namespace Tarquil {

namespace {

// The navigator's hints in button order, by the settings' LANGUAGE ("tw", "cn"; else English).
QStringList NavigatorHints(const QString& language)
{
    if (language == QLatin1String("tw"))
        return { QStringLiteral("首筆"), QStringLiteral("上筆"), QStringLiteral("下筆"),
            QStringLiteral("末筆"), QStringLiteral("新增"), QStringLiteral("刪除"), QStringLiteral("編輯"),
            QStringLiteral("儲存"), QStringLiteral("取消"), QStringLiteral("更新"), QStringLiteral("要求"),
            QStringLiteral("尋找") };
    if (language == QLatin1String("cn"))
        return { QStringLiteral("首笔"), QStringLiteral("上笔"), QStringLiteral("下笔"),
            QStringLiteral("末笔"), QStringLiteral("新增"), QStringLiteral("删除"), QStringLiteral("编辑"),
            QStringLiteral("储存"), QStringLiteral("取消"), QStringLiteral("更新"), QStringLiteral("要求"),
            QStringLiteral("寻找") };
    return { QStringLiteral("First"), QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Last"),
        QStringLiteral("Insert"), QStringLiteral("Delete"), QStringLiteral("Edit"), QStringLiteral("Post"),
        QStringLiteral("Cancel"), QStringLiteral("Refresh"), QStringLiteral("Apply"),
        QStringLiteral("Find") };
}

QString Decimal(int64_t number)
{
    return Value(number).AsString();
}

// The count line and the links to the pages around `page`: at most twenty numbers, the current
// page plain. Computed from the count alone.
QString PagerText(int records, int page, int line)
{
    const int64_t pages = (int64_t(records) + line - 1) / line;
    int64_t start = 0;
    if (int64_t(page) - 11 > 0)
        start = int64_t(page) - 11;
    if (pages < int64_t(page) + 10)
        start = pages - 20;
    QString text = QStringLiteral("[共 ") + Decimal(records) + QStringLiteral(" 筆資料, 頁 ") + Decimal(page)
        + QStringLiteral(" 之 ") + Decimal(pages) + QStringLiteral("] ");
    const int64_t last = std::min(start + 20, pages);
    for (int64_t k = std::max<int64_t>(1, start + 1); k <= last; ++k) {
        const QString number = Decimal(k);
        if (k == page)
            text += number;
        else
            text += QStringLiteral("<a href=\"?pg=") + number + QStringLiteral("\">") + number
                + QStringLiteral("</a>");
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Options of a select: every child but comments, its caption its text, its value the interpolated
// `value` (null when it has none).
struct TOption {
    QString Caption;
    QString Value;
};

QList<TOption> Options(TCard& card, TXmlNode* node)
{
    QList<TOption> options;
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children) {
        if (child->NodeType() == TXmlNodeType::Comment)
            continue;
        TOption option { child->NodeValue(), QString() };
        if (child->IsElement()) {
            const QString value = child->GetAttribute(QStringLiteral("value"));
            if (!value.isNull())
                option.Value = card.EV(value);
        }
        options.append(option);
    }
    return options;
}

} // namespace

void TCard::_select(TXmlNode* node)
{
    if (!FormMode())
        return;
    QString name, fieldName, title, value;
    int width = 0, height = 0;
    ReadAttributes(node,
        { TAttribute::Text("name", name), TAttribute::Text("value", value),
            TAttribute::Text("field", fieldName), TAttribute::Text("title", title),
            TAttribute::Int("width", width), TAttribute::Int("height", height), TAttribute::Line() });
    QWidget* panel = Form.RecordPanel;
    if (panel == nullptr)
        return;

    TCustomRadioGroup* group = nullptr;
    if (!fieldName.isEmpty()) {
        TDataSource* source = BindingSource(node, fieldName);
        if (source == nullptr)
            return;
        TDataSet* dataSet = source->DataSet();
        TField* field = dataSet != nullptr ? FindFieldCI(dataSet, fieldName) : nullptr;
        if (field == nullptr && dataSet != nullptr)
            field = dataSet->FindField(fieldName);
        if (field == nullptr)
            return;
        const QList<TOption> options = Options(*this, node);
        auto* dbGroup = new TDBRadioGroup(panel);
        if (!name.isEmpty())
            dbGroup->setObjectName(name);
        dbGroup->SetCaption(title);
        dbGroup->SetColumns(int(std::max<qsizetype>(1, options.size())));
        dbGroup->resize(width, height);
        // An option without a value repeats the one before it.
        QString previous;
        for (const TOption& option : options) {
            dbGroup->AddItem(option.Caption);
            if (!option.Value.isNull())
                previous = option.Value;
            dbGroup->AddValue(previous);
        }
        dbGroup->setFont(Form.FLabelFont);
        if (!SetControlDataSource(dbGroup, source) || !SetControlDataField(dbGroup, field->FieldName())) {
            delete dbGroup;
            return;
        }
        if (field->ReadOnly() || field->Calculated()) {
            SetControlColor(dbGroup, Form.FReadOnlyColor);
            dbGroup->SetTabStop(false);
        }
        group = dbGroup;
    } else {
        auto* unbound = new TRadioGroup(panel);
        if (!name.isEmpty())
            unbound->setObjectName(name);
        unbound->SetCaption(title);
        unbound->resize(width, height);
        unbound->OnExit = ControlEvent(&TCard::DoEditExit);
        // One value per option; an option without one stands for its caption.
        const QList<TOption> options = Options(*this, node);
        for (const TOption& option : options) {
            unbound->AddItem(option.Caption);
            unbound->AddValue(option.Value.isNull() ? option.Caption : option.Value);
        }
        if (!options.isEmpty()) {
            unbound->SetItemIndex(0);
            if (!name.isEmpty())
                FZib->Evaluator()->SetVar(name, Value(unbound->Value()));
        }
        group = unbound;
    }
    group->show();
    LayoutInline(QStringLiteral("INPUT"), group);
}

void TCard::_navigator(TXmlNode* node)
{
    if (FormMode()) {
        QString dataSource;
        ReadAttributes(node, { TAttribute::Text("datasource", dataSource), TAttribute::Line() });
        if (!dataSource.isEmpty())
            FZib->msg(QStringLiteral("navigator: datasource %1 is ignored; it serves the current data source")
                          .arg(dataSource));
        QWidget* panel = Form.RecordPanel;
        if (panel == nullptr)
            return;
        auto* navigator = new TDBNavigator(panel);
        TNavButtonSet buttons = navigator->VisibleButtons() | NavButtons(nbCancelUpdates);
        if (FZib->FDriver == QLatin1String("DBX"))
            buttons |= NavButtons(nbApplyUpdates);
        navigator->SetVisibleButtons(buttons);
        navigator->SetDataSource(RunState.Sources[size_t(RunState.SL)].data());
        navigator->SetShowHint(true);
        navigator->SetFlat(true);
        navigator->SetHints(NavigatorHints(Settings().Values(QStringLiteral("LANGUAGE"))));
        navigator->SetBounds(navigator->x(), navigator->y(), 560, 40);
        navigator->show();
        LayoutInline(QStringLiteral("NAVIGATOR"), navigator);
        return;
    }

    QString dataSetName;
    int page = 0, line = 0;
    ReadAttributes(node,
        { TAttribute::Text("dataset", dataSetName), TAttribute::Int("page", page),
            TAttribute::Int("line", line), TAttribute::Line() });
    TDataSet* dataSet = GetTable(dataSetName);
    if (dataSet == nullptr) {
        ReportError(FZib->AtLine(QStringLiteral("dataset not found: ") + dataSetName));
        return;
    }
    if (line <= 0)
        return;
    FZib->HTML += PagerText(dataSet->RecordCount(), page, line);
}

} // namespace Tarquil

#include "controls/mydbgrids.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "forms/MyPrgres.h"
#include "platform/db/bookmarklist.h"
#include "platform/db/datalink.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/eventpump.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <vector>

// The report engine (`report`, `output`): a block of statements run once per record of a dataset
// (or of a text file's lines), with nested group levels whose headers and footers print when a
// group value changes, the report's and the page's headers and footers, and an optional dialog
// that shows the current record and can stop the run.

namespace Tarquil {

namespace {

// A label showing a field's display text, following the record of its data source.
class TDBText : public QLabel {
public:
    TDBText(QWidget* parent, TDataSource* source, const QString& fieldName)
        : QLabel(parent)
    {
        FLink.OnDataChange = [this] {
            const TField* field = FLink.Field();
            setText(field != nullptr ? field->DisplayText() : QString());
        };
        FLink.SetDataSource(source);
        FLink.SetFieldName(fieldName);
    }

private:
    TFieldDataLink FLink;
};

// The ';'-tokens of the dialog's field list, an empty one after a closing ';' included.
QStringList FieldTokens(const QString& fields)
{
    QStringList tokens;
    int pos = 1;
    while (pos > 0)
        tokens.append(GetToken(fields, QStringLiteral(";"), pos));
    return tokens;
}

} // namespace

void TCard::ParsePrefix(TXmlNode* node)
{
    RunState.Enable = true;
    ParseBlock(node);
}

void TCard::ParseSuffix(TXmlNode* node)
{
    RunState.Enable = false;
    ParseBlock(node);
}

void TCard::BuildGroups(TXmlNode* node)
{
    for (TXmlNode* child : node->ChildNodes()) {
        if (!child->IsElement())
            continue;
        const QString& name = child->NodeName();
        if (name == QLatin1String("page")) {
            FZib->Page.Pager = child;
        } else if (name == QLatin1String("group")) {
            TGrpItem* item = FGrp.Add();
            item->FTag = child;
            // Interpolated once: a "$" in it makes the level compare a constant.
            item->FExp = EV(child->GetAttribute(QStringLiteral("change")));
            item->FNP = child->HasAttribute(QStringLiteral("newpage"));
        }
        BuildGroups(child);
    }
}

namespace {

// CheckGroupHeaders and CheckGroupFooters: `kept` and `mark` are the level's text and flag of the
// side checked.
template <typename Text>
bool CheckLevels(const TGrp& levels, QString TGrpItem::*kept, bool TGrpItem::*mark, Text text)
{
    bool changed = false;
    for (int i = 0; i < levels.Count() - 1; ++i) {
        TGrpItem& level = *levels.Items(i);
        level.*mark = false;
        const QString now = text(level);
        if (!changed && now == level.*kept)
            continue;
        changed = true;
        level.FStr = level.*kept;
        level.*mark = true;
        level.*kept = now;
    }
    return changed;
}

} // namespace

bool TCard::CheckGroupHeaders()
{
    return CheckLevels(FGrp, &TGrpItem::FPreTxt, &TGrpItem::FPreChk, [this](const TGrpItem& level) {
        Value value;
        Expression(level.FExp, true, value);
        return ValueText(value);
    });
}

bool TCard::CheckGroupFooters()
{
    return CheckLevels(FGrp, &TGrpItem::FSufTxt, &TGrpItem::FSufChk, [this](const TGrpItem& level) {
        Value value;
        Expression(level.FExp, true, value);
        return ValueText(value);
    });
}

void TCard::ToggleGroupFooters()
{
    for (int i = 0; i < FGrp.Count() - 1; ++i)
        FGrp.Items(i)->FSufChk = !FGrp.Items(i)->FSufChk;
}

void TCard::ParseGroupHeaders()
{
    for (int i = 0; i < FGrp.Count() - 1; ++i) {
        TGrpItem* level = FGrp.Items(i);
        if (!level->FPreChk)
            continue;
        RunState.Enable = true;
        if (level->FNP && !level->FStr.isEmpty()) {
            const bool enable = RunState.Enable;
            NewPage();
            RunState.Enable = enable;
        }
        ParseBlock(level->FTag);
    }
}

void TCard::ParseRecord()
{
    if (FGrp.Count() == 0)
        return;
    RunState.Enable = true;
    ParseBlock(FGrp.Items(FGrp.Count() - 1)->FTag);
}

void TCard::ParseGroupFooters()
{
    for (int i = FGrp.Count() - 2; i >= 0; --i) {
        TGrpItem* level = FGrp.Items(i);
        if (!level->FSufChk)
            continue;
        RunState.Enable = false;
        ParseBlock(level->FTag);
    }
}

void TCard::ShowRecordDialog(const QString& fields)
{
    TDataSet* dataSet = DataSet;
    Report.FreeDialog();
    Report.DialogSource = std::make_unique<TDataSource>();
    Report.DialogSource->SetDataSet(dataSet);
    Report.MyDlg = std::make_unique<TMyDlg>();
    TMyDlg* dialog = Report.MyDlg.get();
    const QFont font = BaseFont(*FZib);
    dialog->setFont(font);

    const QStringList tokens = FieldTokens(fields);
    const int zeroWidth = TextWidth(font, QStringLiteral("0"));
    const int zeroHeight = TextHeight(font, QStringLiteral("0"));
    std::vector<TField*> found;
    int labelWidth = 0;
    int valueWidth = 0;
    for (const QString& token : tokens) {
        TField* field = dataSet != nullptr ? dataSet->FindField(token) : nullptr;
        found.push_back(field);
        if (field == nullptr)
            continue;
        labelWidth = std::max(labelWidth, TextWidth(font, field->DisplayLabel() + QLatin1Char(':')));
        valueWidth = std::max(valueWidth, zeroWidth * field->DisplayWidth());
    }

    int width = valueWidth + labelWidth + 20;
    if (width < 200)
        width = 160;
    const int height = (zeroHeight + 5) * int(tokens.size()) + 70;
    dialog->setFixedSize(width, height);
    QPushButton* cancel = dialog->CancelButton();
    cancel->move((width - cancel->width()) / 2, height - cancel->height() - 35);
    dialog->SetStop(false);

    for (int k = 0; k < int(found.size()); ++k) {
        TField* field = found[size_t(k)];
        if (field == nullptr)
            continue;
        const int top = (zeroHeight + 5) * k + 5;
        auto* label = new QLabel(field->DisplayLabel() + QLatin1Char(':'), dialog);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(palette);
        label->adjustSize();
        label->move(labelWidth + 5 - label->width(), top);
        auto* text = new TDBText(dialog, Report.DialogSource.get(), field->FieldName());
        text->setGeometry(labelWidth + 5, top, zeroWidth * field->DisplayWidth() + 5, label->height());
    }
    if (const QScreen* screen = dialog->screen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    dialog->show();
}

void TCard::_report(TXmlNode* node)
{
    TZib* zib = FZib;
    if (Report.Begin)
        Report.Begin();
    QString dataSetName, dialogFields, multiSelect;
    ReadAttributes(node,
        { TAttribute::Text("dataset", dataSetName), TAttribute::Text("dialog", dialogFields),
            TAttribute::Call("rows",
                [zib](const QString& value) {
                    zib->Page.RowsPerPage = StrToInt(value);
                    zib->Page.RowCount = 0;
                    zib->Evaluator()->SetVar(QStringLiteral("LINE"), Value(int32_t(0)));
                }),
            TAttribute::Text("multiselect", multiSelect), TAttribute::Line() });

    TDataSet* dataSet = GetTable(dataSetName);
    if (dataSet == nullptr) {
        const QString text = QStringLiteral("dataset not found: ") + dataSetName;
        zib->SetError(text);
        ReportError(node->HasAttribute(QStringLiteral("yy")) ? zib->AtLine(text) : text);
        RunState.IsExit = true;
        return;
    }
    DataSet = dataSet;

    // Every exit, errors included: the levels and the record dialog go, the group switch and the
    // position of a selected-rows run come back.
    const auto restore = qScopeGuard([this, enable = RunState.Enable] {
        RunState.Enable = enable;
        FGrp.Clear();
        Report.FreeDialog();
    });

    TTextFileState& textFile = zib->TextFile;
    const bool lineInput = textFile.IO.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0;
    // The grid's selection as it stands now: clicks in the grid while the report runs do not change
    // the rows it prints.
    std::vector<TBookmark> selected;
    auto* grid = qobject_cast<TmyCustomDBGrid*>(dataSet->Grid());
    if (grid != nullptr && !lineInput && dataSet->Active()) {
        const TBookmarkList& rows = grid->SelectedRows();
        for (int i = 0; i < rows.Count(); ++i)
            if (dataSet->BookmarkValid(rows.Items(i)))
                selected.push_back(rows.Items(i));
    }
    const bool bySelection = !selected.empty();
    if (bySelection)
        Report.SavePlace = dataSet->GetBookmark();
    auto restorePlace = [this, bySelection, dataSet = QPointer<TDataSet>(dataSet)] {
        if (!bySelection)
            return;
        const TBookmark place = std::exchange(Report.SavePlace, {});
        // A guard must not raise: a position that cannot be restored is logged.
        try {
            if (dataSet && dataSet->Active() && dataSet->BookmarkValid(place))
                dataSet->GotoBookmark(place);
        } catch (const Exception& error) {
            FZib->msg(error.Message());
        }
    };
    const auto back = qScopeGuard(restorePlace);

    FGrp.Clear();
    BuildGroups(node);

    auto linesLeft = [&textFile] { return textFile.CSV && textFile.CSV->Count() > textFile.CSVNO; };
    const bool open = !lineInput && dataSet->Active();
    size_t at = 0; // the current selected row
    auto gotoSelected = [&](size_t row) {
        at = row;
        dataSet->GotoBookmark(selected[row]);
    };
    bool more;
    if (lineInput) {
        more = linesLeft();
    } else if (open) {
        if (bySelection) {
            gotoSelected(0);
            more = true;
        } else {
            dataSet->First();
            more = !dataSet->IsEmpty();
        }
    } else {
        more = true;
    }

    if (more && FGrp.Count() == 0) {
        zib->msg(zib->AtLine(QStringLiteral("report without group: its header and footer run once")));
        ParsePrefix(node);
        ParseSuffix(node);
    } else if (more) {
        if (!dialogFields.isEmpty())
            ShowRecordDialog(dialogFields);
        for (int i = 0; i < FGrp.Count() - 1; ++i) {
            TGrpItem* level = FGrp.Items(i);
            level->FPreTxt.clear();
            Value value;
            Expression(level->FExp, true, value);
            level->FSufTxt = ValueText(value);
        }
        ParsePrefix(node);

        TEventPump pump;
        bool skipLogged = false;
        while (more) {
            pump.Pump();
            if (CheckGroupHeaders())
                ParseGroupHeaders();
            const int line = textFile.CSVNO;
            ParseRecord();
            if (lineInput) {
                if (textFile.CSVNO == line) {
                    // The record block read no line: the next record starts at the next one.
                    if (!skipLogged)
                        zib->msg(zib->AtLine(QStringLiteral("report: the record block read no line; the "
                                                            "next record starts at the next line")));
                    skipLogged = true;
                    textFile.CSVNO = line + 1;
                }
                more = linesLeft();
            } else if (open) {
                if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                    dataSet->Post();
                if (bySelection) {
                    more = at + 1 < selected.size();
                    if (more)
                        gotoSelected(at + 1);
                } else {
                    dataSet->Next();
                    more = !dataSet->Eof();
                }
                if (CheckGroupFooters()) {
                    // The footers print on the group's last record.
                    if (bySelection) {
                        const size_t here = at;
                        gotoSelected(here > 0 ? here - 1 : here);
                        ParseGroupFooters();
                        gotoSelected(here);
                    } else {
                        dataSet->Prior();
                        ParseGroupFooters();
                        dataSet->Next();
                    }
                }
            } else {
                more = false;
            }
            if (Report.Stopped())
                more = false;
        }
        ToggleGroupFooters();
        ParseGroupFooters();
        ParseSuffix(node);
    }

    restorePlace();
    if (Report.AfterFooters)
        Report.AfterFooters();
}

} // namespace Tarquil

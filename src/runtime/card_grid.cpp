#include "card.h"
#include "controls/mydbgrids.h"
#include "myzib.h"
#include "platform/db/field.h"
#include "platform/rtl/trim.h"

#include <QCoreApplication>
#include <QKeyEvent>

// The grid's event handlers: double click, column events, the column button, Enter and F4, and the
// colour rules of its cells.

namespace Tarquil {

namespace {

TmyCustomDBGrid* GridOf(QObject* sender)
{
    return qobject_cast<TmyCustomDBGrid*>(sender);
}

// Tab, posted: the grid moves to its next cell once the key being handled is done.
void PostTab(TmyCustomDBGrid* grid)
{
    QCoreApplication::postEvent(
        grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")));
}

} // namespace

QString TCard::ColumnIdentity(const TmyColumn* column)
{
    return Value(int64_t(reinterpret_cast<quintptr>(column))).AsString();
}

void TCard::DBGridDblClick(QObject* sender)
{
    DoEvent(sender->objectName() + QLatin1String("ondblclick"));
}

void TCard::DBGridColEnter(QObject* sender)
{
    if (TmyCustomDBGrid* grid = GridOf(sender); grid != nullptr && grid->CurrentColumn() != nullptr)
        DoEvent(ColumnIdentity(grid->CurrentColumn()) + QLatin1String("onenter"));
}

void TCard::DBGridColExit(QObject* sender)
{
    if (TmyCustomDBGrid* grid = GridOf(sender); grid != nullptr && grid->CurrentColumn() != nullptr)
        DoEvent(ColumnIdentity(grid->CurrentColumn()) + QLatin1String("onexit"));
}

void TCard::DBGridColCloseUp(QObject* sender)
{
    if (TmyCustomDBGrid* grid = GridOf(sender); grid != nullptr && grid->CurrentColumn() != nullptr)
        DoEvent(ColumnIdentity(grid->CurrentColumn()) + QLatin1String("oncloseup"));
}

void TCard::DBGridEditButtonClick(QObject* sender)
{
    if (TmyCustomDBGrid* grid = GridOf(sender); grid != nullptr && grid->CurrentColumn() != nullptr)
        Go(Trim(grid->CurrentColumn()->PickListText()));
}

void TCard::DBGridKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers /*shift*/)
{
    TmyCustomDBGrid* grid = GridOf(sender);
    if (grid == nullptr)
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        PostTab(grid);
        return;
    }
    if (key == Qt::Key_F4 && RepeatSavedValue(grid->SelectedField()))
        PostTab(grid);
}

TCellColors TCard::GridCellColors(TGridColorRules& rules, const QString& fieldName)
{
    TCellColors colors;
    for (TGridColorRule& rule : rules.Rules) {
        QString failure;
        const auto applies = [&] {
            const QString field = QuietEV(rule.Field, failure);
            if (!field.isEmpty() && field != fieldName)
                return false;
            if (rule.Cnd.isEmpty())
                return true;
            const QString cnd = QuietEV(rule.Cnd, failure);
            Value holds;
            if (cnd.isEmpty() || !QuietExpression(cnd, true, holds, failure))
                return false;
            try {
                return holds.AsBoolean();
            } catch (const Exception& e) {
                failure = e.Message();
                return false;
            }
        };
        // A colour that does not evaluate to a number leaves the canvas's colour as it is.
        const auto colour = [&](const QString& text, std::optional<TColor>& target) {
            Value value;
            const QString expression = QuietEV(text, failure);
            if (expression.isEmpty() || !QuietExpression(expression, true, value, failure) || value.IsNull()
                || value.IsEmpty())
                return;
            try {
                target = TColor(value.AsInteger());
            } catch (const Exception& e) {
                failure = e.Message();
            }
        };
        if (applies()) {
            colour(rule.Color, colors.Font);
            colour(rule.BgColor, colors.Brush);
        }
        if (!failure.isEmpty() && !rule.FailureLogged) {
            rule.FailureLogged = true;
            FZib->msg(TZib::AtLine(
                QStringLiteral("%1: colour rule failed: %2").arg(rules.Grid, failure), rule.Line));
        }
    }
    return colors;
}

void TCard::DBGridDrawColumnCell(TGridColorRules& rules, QObject* sender, const QRect& rect, int dataCol,
    TmyColumn* column, unsigned state)
{
    TmyCustomDBGrid* grid = GridOf(sender);
    if (grid == nullptr)
        return;
    if (!rules.Rules.empty()) {
        const TField* field = column != nullptr ? column->Field() : nullptr;
        const TCellColors colors = GridCellColors(rules, field != nullptr ? field->FieldName() : QString());
        if (colors.Font)
            grid->Canvas().Font.Color = *colors.Font;
        if (colors.Brush)
            grid->Canvas().BrushColor = *colors.Brush;
    }
    grid->DefaultDrawColumnCell(rect, dataCol, column, state);
}

} // namespace Tarquil

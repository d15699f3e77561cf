#include "card.h"

#include "expr/myexp.h"
#include "myzib.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/xml/xmlnode.h"

#include <QGuiApplication>
#include <QPalette>

namespace Tarquil {

TGrpItem* TGrp::Add()
{
    // Items are held by shared pointer, so the returned address stays valid while the list grows,
    // until Clear drops the item.
    FItems.append(std::make_shared<TGrpItem>());
    return FItems.last().get();
}

TGrpItem* TGrp::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[index].get();
}

TCard::TCard(TDeck* deck)
    : FZib(deck->Zib())
    , FDeck(deck)
{
    DM = FZib->DM();
    Form.FReadOnlyColor = QGuiApplication::palette().color(QPalette::Inactive, QPalette::WindowText);
    Form.FFont = BaseFont(*FZib);
    Form.FLabelFont = Form.FFont;
    Report.Begin = [this] { CrossTab.Begin(); };
    Report.AfterFooters = [this] { CrossTables(); };
}

TCard::~TCard() = default;

void TCard::AssignCardNode(TXmlNode* element)
{
    MyTag = element;
    FName = QString("");
    FCaption = QString("");
    FApply = QStringLiteral("yes");
    // Taken as written, not interpolated.
    ReadAttributes(element,
        { TAttribute::Raw("id", FName), TAttribute::Raw("title", FCaption), TAttribute::Raw("apply", FApply),
            TAttribute::Raw("ontimer", FOnTimer) });
}

void TCard::CloseTables()
{
    FZib->ReleaseData(RunState.SrcPos, RunState.LnkPos, RunState.LupPos, false, FormMode());
}

} // namespace Tarquil

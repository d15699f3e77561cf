#include "card.h"

#include "expr/myexp.h"
#include "myzib.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/xml/xmlnode.h"

namespace Tarquil {

TGrpItem* TGrp::Add()
{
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
    if (!FZib->FontName.isEmpty()) {
        FFont.setFamily(FZib->FontName);
        FLabelFont.setFamily(FZib->FontName);
    }
    if (FZib->FontSize > 0) {
        FFont.setPointSize(FZib->FontSize);
        FLabelFont.setPointSize(FZib->FontSize);
    }
}

TCard::~TCard() = default;

int TCard::IndexInDeck() const
{
    return FDeck != nullptr ? FDeck->IndexOfCard(this) : -1;
}

void TCard::AssignCardNode(TXmlNode* element)
{
    MyTag = element;
    FName = QString("");
    FCaption = QString("");
    FApply = QStringLiteral("yes");
    for (const TXmlAttribute& attribute : element->Attributes()) {
        if (attribute.Value.isNull())
            continue;
        if (attribute.Name == QLatin1String("id"))
            FName = attribute.Value;
        else if (attribute.Name == QLatin1String("title"))
            FCaption = attribute.Value;
        else if (attribute.Name == QLatin1String("apply"))
            FApply = attribute.Value;
        else if (attribute.Name == QLatin1String("ontimer"))
            FOnTimer = attribute.Value;
    }
}

void TCard::ClearBreaks()
{
    BrkCtn = 0;
    BrkAry.fill(false);
}

bool TCard::Run(TStringList* params)
{
    FEventNames.Clear();
    FFunNames.Clear();
    FList.Clear();
    FParams = params;
    SrcPos = FZib->DataSources.Count();
    LnkPos = FZib->DataSets.Count();
    LupPos = FZib->Lup.Count();
    Enable = true;
    IsExit = false;
    // A break left at the card's own level would otherwise skip every later statement.
    ClearBreaks();
    FDevice = QStringLiteral("ZIB");
    FZib->myEncoding = QStringLiteral("ANSI");
    Copies = 0;
    PrinterName.clear();
    frmWidth = 0;
    frmHeight = 0;
    bool result = false;
    if (MyTag == nullptr)
        return result;

    for (const TXmlAttribute& attribute : MyTag->Attributes()) {
        const QString& name = attribute.Name;
        if (name == QLatin1String("type") || name == QLatin1String("device")) {
            FDevice = EV(attribute.Value).toUpper();
            if (FDevice == QLatin1String("MDI")) {
                FDevice = QStringLiteral("ZIB");
                FMyStyle = QStringLiteral("MDI");
            }
        } else if (name == QLatin1String("io")) {
            FZib->IO = EV(attribute.Value);
        } else if (name == QLatin1String("orientation")) {
            FZib->Orientation = EV(attribute.Value);
        } else if (name == QLatin1String("width")) {
            frmWidth = StrToInt(EV(attribute.Value));
        } else if (name == QLatin1String("height")) {
            frmHeight = StrToInt(EV(attribute.Value));
        } else if (name == QLatin1String("encoding")) {
            FZib->myEncoding = EV(attribute.Value);
        } else if (name == QLatin1String("copies")) {
            Copies = StrToInt(EV(attribute.Value));
        } else if (name == QLatin1String("range")) {
            FZib->Range = EV(attribute.Value);
        } else if (name == QLatin1String("fontname")) {
            FZib->FontName = EV(attribute.Value);
        } else if (name == QLatin1String("fontsize")) {
            FZib->FontSize = StrToInt(EV(attribute.Value));
        } else if (name == QLatin1String("rowheight")) {
            FZib->RowHeight = StrToInt(EV(attribute.Value));
        } else if (name == QLatin1String("zoom")) {
            FZib->Zoom = StrToInt(EV(attribute.Value));
        } else if (name == QLatin1String("margin")) {
            const QStringList tokens = EV(attribute.Value).split(QLatin1Char(';'));
            double* margins[] = { &FZib->LM, &FZib->TM, &FZib->RM, &FZib->BM, &FZib->HM, &FZib->FM };
            for (int i = 1; i < tokens.size() && i <= 6; ++i) {
                if (tokens[i].isEmpty())
                    break;
                *margins[i - 1] = StrToInt(tokens[i]);
            }
        } else if (name == QLatin1String("printer")) {
            PrinterName = EV(attribute.Value);
        }
    }

    struct TEndStep {
        TCard* Card;
        ~TEndStep()
        {
            if (Card->FMyStyle == QLatin1String("SDI"))
                Card->CloseTables();
        }
    } endStep { this };

    if (FDevice == QLatin1String("ZIB") || FDevice == QLatin1String("SUB")) {
        ParseBlock(MyTag);
    } else if (FDevice == QLatin1String("PRV") || FDevice == QLatin1String("PRN")
        || FDevice == QLatin1String("XLS")) {
        RunReport();
    }
    return result;
}

void TCard::RunReport()
{
    TZib* zib = FZib;
    zib->oddevn = 0;
    zib->FPages = 0;
    zib->FPageNumber = 1;
    zib->Evaluator()->SetVar(QStringLiteral("PAGE"), Value(QStringLiteral("1")));
    zib->RowCount = 0;
    zib->Evaluator()->SetVar(QStringLiteral("LINE"), Value(QStringLiteral("0")));
    zib->TPS = zib->FStyle;
    ParseTemplate(zib->TPS);
    zib->header = Section(QStringLiteral(".prefix"));
    zib->footer = Section(QStringLiteral(".suffix"));
    zib->HTML = zib->header;
    ParseBlock(MyTag);
    zib->HTML += zib->footer;
}

void TCard::CloseTables()
{
    FZib->ReleaseData(SrcPos, LnkPos, LupPos);
}

} // namespace Tarquil

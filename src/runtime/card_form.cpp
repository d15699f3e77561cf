#include "runtime/card.h"

// Form building and the layout engine's use by the card.

namespace Tarquil {

bool TCard::ParseForm(TXmlNode* node)
{
    ParseBlock(node);
    return false;
}

void TCard::LayoutInline(const QString&, QWidget*) { }
void TCard::LayoutCloseLine() { }
void TCard::LayoutGrid(QWidget*, const QString&) { }
void TCard::LayoutChart(QWidget*) { }
void TCard::LayoutParagraph(const QString&, const std::function<void()>& children) { children(); }
void TCard::LayoutFieldset(const std::function<void()>& children) { children(); }
void TCard::LayoutTable(const QString&, int, int, int, const std::function<void()>& children) { children(); }
void TCard::LayoutRow(const std::function<void()>& children) { children(); }
void TCard::LayoutCell(int, const std::function<void()>& children) { children(); }
void TCard::LayoutPageControl(const std::function<void()>& children) { children(); }
void TCard::LayoutTabSheet(QWidget*, QWidget*, const std::function<void()>& children) { children(); }
int TCard::TextWidth(const QFont&, const QString&) { return 0; }
int TCard::TextHeight(const QFont&, const QString&) { return 0; }

} // namespace Tarquil

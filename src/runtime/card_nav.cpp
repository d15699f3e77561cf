#include "forms/myfrm.h"
#include "runtime/card.h"

// Navigation, the frame's menu and tabs, and the handlers of card windows.

namespace Tarquil {

void TCard::ParseFrame(TXmlNode* node)
{
    ParseBlock(node);
}

void TCard::Go(const QString&) { }
void TCard::DoClick(QObject*) { }
void TCard::DoMenuClick(QObject*) { }
void TCard::TabSetChange(int, bool&) { }
void TCard::BtnClick(QObject*) { }
void TCard::FormKeyDown(QObject*, int&, Qt::KeyboardModifiers) { }
void TCard::FormShow(QObject*) { }
void TCard::FormCloseQuery(QObject*, bool& canClose) { canClose = true; }
void TCard::FormClose(QObject*, TCloseAction&) { }

} // namespace Tarquil

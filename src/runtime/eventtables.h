#pragma once

#include "platform/rtl/stringlist.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace Tarquil {

class TXmlNode;

// A card's event and function tables: entry i of each name list names entry i of its block list.
// Keys match without regard to letter case; an event key "alias=target" makes `alias` raise
// `target`. Registering a key twice keeps the first block in effect.
struct TEventTables {
    TStringList FEventNames;
    QList<TXmlNode*> FEventArray;
    TStringList FFunNames;
    QList<TXmlNode*> FFunArray;
    // Changes whenever an event is registered or the tables are cleared.
    uint64_t Epoch = 0;

    void Clear();
    void AddEvent(const QString& key, TXmlNode* block);
    void AddFunction(const QString& name, TXmlNode* block);
    // The line of the key's block (through its alias when the key itself is missing); -1 when none.
    int EventIndex(const QString& key) const;
    // The key's block through its alias; nullptr when none.
    TXmlNode* EventBlock(const QString& key) const;
    // The block registered under exactly this key (no alias); nullptr when none.
    TXmlNode* OwnEventBlock(const QString& key) const;
    TXmlNode* FunctionBlock(const QString& name) const;
};

} // namespace Tarquil

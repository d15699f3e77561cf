/*
 * Keeps event and function names beside parallel lists of XML blocks, so the index found in a name
 * list picks the block. Registration pads the block list to keep both aligned, and lookups pass a
 * bounds check that turns a missing name into nullptr. Clearing drops the pointers without
 * deleting the nodes.
 */
#include "eventtables.h"

namespace Tarquil {

namespace {

// Puts the key's block in the slot of its new line.
void Register(TStringList& names, QList<TXmlNode*>& blocks, const QString& key, TXmlNode* block)
{
    const int index = names.Add(key);
    while (blocks.size() <= index)
        blocks.append(nullptr);
    blocks[index] = block;
}

TXmlNode* BlockAt(const QList<TXmlNode*>& blocks, int index)
{
    return index >= 0 && index < blocks.size() ? blocks[index] : nullptr;
}

} // namespace

void TEventTables::Clear()
{
    ++Epoch;
    FEventNames.Clear();
    FEventArray.clear();
    FFunNames.Clear();
    FFunArray.clear();
}

void TEventTables::AddEvent(const QString& key, TXmlNode* block)
{
    ++Epoch;
    Register(FEventNames, FEventArray, key, block);
}

void TEventTables::AddFunction(const QString& name, TXmlNode* block)
{
    Register(FFunNames, FFunArray, name, block);
}

int TEventTables::EventIndex(const QString& key) const
{
    const int index = FEventNames.IndexOf(key);
    if (index >= 0)
        return index;
    for (int i = 0; i < FEventNames.Count(); ++i) {
        const QString& line = FEventNames.Strings(i);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0)
            return FEventNames.IndexOf(line.mid(equals + 1));
    }
    return -1;
}

TXmlNode* TEventTables::EventBlock(const QString& key) const
{
    return BlockAt(FEventArray, EventIndex(key));
}

TXmlNode* TEventTables::OwnEventBlock(const QString& key) const
{
    return BlockAt(FEventArray, FEventNames.IndexOf(key));
}

TXmlNode* TEventTables::FunctionBlock(const QString& name) const
{
    return BlockAt(FFunArray, FFunNames.IndexOf(name));
}

} // namespace Tarquil

#pragma once

#include "platform/xml/xmlnode.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace Tarquil {

class Exception;
class TConnection;
class TDataSet;
class TField;

// One `item` of an `import` element, as its attributes read.
struct TImportItem {
    QString Field;
    int Pos = 0;
    int Size = 0;
    QString Format;
    bool HasLine = false; // a "yy" of its own, setting the current source line
    int Line = 0;
};

// What the `import` elements of one card run share.
//
// Transactions: one on each connection that was in none when an import first wrote through it. A
// connection already in a transaction (a pessimistic table's row lock, or an earlier import of the
// run) gets none of its own, and the import writes inside that one. The run commits them when it
// ends, a stop on an error included, so that the records posted so far are kept.
//
// Pending records: the record each import appended and left unposted, with the lines it came from,
// so that a failure to post it names its line of the file.
//
// Items: those of each `import` element whose attributes need no interpolation, read once. An
// entry holds the element's children and each item's attributes as it read them; while the node's
// lists are still the ones it holds (a change to the tree or an attribute makes a new list), the
// items are the same.
class TImportState {
public:
    struct TPending {
        QPointer<QObject> DataSet;
        int FileLine = 0; // 1-based line of the text file; 0: none pending
        int SourceLine = 0; // the `import` element's source line
    };

    // Opens a transaction on the connection unless it is in one already.
    void Begin(TConnection* connection);
    // True when this run opened the connection's transaction.
    bool Opened(const TConnection* connection) const;
    // Commits every transaction this run opened and forgets them all; a commit that fails is handed
    // to `failed`, and the others are committed still.
    void Commit(const std::function<void(const Exception& error)>& failed) noexcept;

    // The dataset's new record came from that line; it replaces the dataset's earlier one.
    void Appended(QObject* dataSet, int fileLine, int sourceLine);
    // The dataset's pending record, forgotten here (FileLine 0 when there is none).
    TPending TakePending(const QObject* dataSet);
    // Every pending record, forgotten here.
    std::vector<TPending> TakeAllPending();

    class TKnownItems {
    public:
        std::vector<TImportItem> Items;
        // The field of `dataSet` each item names (FindField; nullptr where there is none), found
        // again whenever the dataset's fields or their names differ from those they were found in.
        const std::vector<TField*>& FieldsIn(const TDataSet* dataSet);

    private:
        friend class TImportState;
        const TXmlNode* Node = nullptr;
        QList<TXmlNode*> Children;
        std::vector<const TXmlNode*> ItemNodes; // the children that are `item` elements
        std::vector<QList<TXmlAttribute>> Attributes; // of each of them
        std::vector<const TField*> AmongFields; // the dataset's fields the items were found in
        QStringList AmongNames; // and their names then
        std::vector<TField*> Fields;
    };
    // The items of `node`, read before and unchanged since; nullptr when they are to be read.
    TKnownItems* KnownItems(const TXmlNode* node);
    // Keeps the items read from `node`, all of whose attributes stood as written.
    void KeepItems(const TXmlNode* node, std::vector<TImportItem> items);

private:
    static constexpr size_t MaxKnownItems = 16;
    std::vector<TKnownItems> FKnownItems;

    std::vector<TConnection*> FOpened;
    std::vector<TPending> FPending;
};

} // namespace Tarquil

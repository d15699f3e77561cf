#pragma once

#include <functional>
#include <vector>

namespace Tarquil {

class Exception;
class TConnection;

// The transactions that the `import` elements of one card run opened: one on each connection that
// was in none when an import first wrote through it. A connection already in a transaction (a
// pessimistic table's row lock, or an earlier import of the run) gets none of its own, and the
// import writes inside that one. The run commits them when it ends, a stop on an error included,
// so that the records posted so far are kept.
class TImportState {
public:
    // Opens a transaction on the connection unless it is in one already.
    void Begin(TConnection* connection);
    // True when this run opened the connection's transaction.
    bool Opened(const TConnection* connection) const;
    // Commits every transaction this run opened and forgets them all; a commit that fails is handed
    // to `failed`, and the others are committed still.
    void Commit(const std::function<void(const Exception& error)>& failed) noexcept;

private:
    std::vector<TConnection*> FOpened;
};

} // namespace Tarquil

#pragma once

#include <QString>

namespace Tarquil {

// The server list a login writes back: the addresses apart by ";", each followed by one.
// As the login always has: a typed text holding ";" is the whole list, any other goes in front of
// the list `seen` at start-up. Addresses that `current` (the list in the store now) holds and
// `seen` did not, written by other logins meanwhile, follow at the end unless already there.
QString MergeServerList(const QString& typed, const QString& seen, const QString& current);

} // namespace Tarquil

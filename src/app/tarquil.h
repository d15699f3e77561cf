#pragma once

#include "platform/db/connection.h"

#include <QString>

#include <functional>
#include <memory>

namespace Tarquil {

class TStringList;
class TUserStore;
class TZib;
class UiServices;

// What start-up talks to; the program passes the real ones, tests their own.
struct TTarquilServices {
    // Every dialog and message of start-up and of the runtimes it starts.
    UiServices* Ui = nullptr;
    // The user's key "\Software\Halvorn": the server list `tarquil` and `datasnap`.
    TUserStore* Store = nullptr;
    // A downloaded text; "" on any failure (GetUrlText).
    std::function<QString(const QString& url)> GetUrlText;
    // The connection the settings name; nullptr for none ("DBX"); EDatabaseError when it fails
    // (ConnectDatabase).
    std::function<std::unique_ptr<TConnection>(const TConnectionSettings& settings)> Connect;
    // Called once the first runtime has run, before the message loop.
    std::function<void(TZib& zib)> Started;
};

// The program: login, settings, connection, user check, the start document, the message loop
// while the application frame exists, tear-down. Returns the exit status: 0 after a normal end,
// 1 when start-up ended early (login cancelled or empty, no settings, no database, unknown user,
// wrong password, no start document, any error).
int Tarquil(const TTarquilServices& services);

// The edit mask of date inputs: "!" + the date format with every letter A-Z and a-z turned into
// "9", then ";1;".
QString EditMask(const QString& dateFormat);

// One line per key: of Name=Value lines whose names are equal (letter case ignored) only the last
// is kept, in its own place; other lines stay.
void KeepLastValues(TStringList& list);

} // namespace Tarquil

#pragma once

#include <QString>

namespace Tarquil {

// The maker's addresses that the help menu opens: the support page, the home page and the update
// information file. One place for all three; tests point them at local fixtures.
struct TMakerLinks {
    QString SupportPage = QStringLiteral("https://www.halvorn.example/tarquil/support/");
    QString HomePage = QStringLiteral("https://www.halvorn.example/tarquil/");
    QString UpdateInfo = QStringLiteral("https://update.halvorn.example/tarquil/tarquil.inf");
};

inline TMakerLinks& MakerLinks()
{
    static TMakerLinks links;
    return links;
}

} // namespace Tarquil

#include "platform/net/transfer.h"
#include "platform/rtl/formatsettings.h"
#include "platform/store/userstore.h"
#include "platform/ui/uiservices.h"
#include "tarquil.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The application has taken the process locale from the environment.
    QApplication application(argc, argv);
    Tarquil::ApplyUserLocale();
    Tarquil::TQtUiServices ui;
    Tarquil::TUserStore store;
    Tarquil::TTarquilServices services;
    services.Ui = &ui;
    services.Store = &store;
    services.GetUrlText = [](const QString& url) { return Tarquil::GetUrlText(url); };
    services.Connect
        = [](const Tarquil::TConnectionSettings& settings) { return Tarquil::ConnectDatabase(settings); };
    return Tarquil::Tarquil(services);
}

#include "modMain.h"

#include "Deployment.h"
#include "FrmMain.h"
#include "frmLogin.h"
#include "db/cMySQL.h"
#include "forms/ResponsiveWait.h"
#include "forms/Dialogs.h"
#include "os/ProgramFolder.h"
#include "os/SingleInstance.h"
#include "update/modAutoUpdateV1_Launcher.h"
#include "util/AppTitle.h"

#include <memory>

namespace modMain {

void SetDatabaseTransportSecurity()
{
    const QLatin1String mode(Deployment::DbTls);
    const cMySQL::Tls tls = mode == QLatin1String("verify")     ? cMySQL::Tls::Verify
                            : mode == QLatin1String("required") ? cMySQL::Tls::Required
                                                                : cMySQL::Tls::Off;
    cMySQL::SetTransportSecurity(tls,
                                 ProgramFolder::join(ProgramFolder::path(), QStringLiteral("db-ca.pem")));
}

Outcome Main(SingleInstance& guard)
{
    const QString programTitle = QString::fromUtf8(Deployment::ProgramTitle);

    if (guard.previousInstance()) {
        // Nothing has happened yet, and nothing else may: no update check, no window.
        Dialogs::Box box;
        box.text = QStringLiteral("프로그램이 이미 실행중 입니다.");
        box.caption = programTitle;
        Dialogs::show(box);
        return Outcome::AlreadyRunning;
    }

    // May hand over to the updater and end the process itself.
    modAutoUpdateV1_Launcher::RunAutoUpdate(false);

    AppTitle = programTitle;
    SetDatabaseTransportSecurity();
    // Waits on the database servers keep the windows going and can be cancelled.
    cMySQL::SetCallRunner(ResponsiveWait::run);
    ResponsiveWait::setCaption(AppTitle);

    bool signedIn = false;
    {
        auto login = std::make_unique<frmLogin>();
        login->exec();
        signedIn = login->LoginSucceeded();
    } // the dialog is unloaded before the main window opens
    if (!signedIn)
        return Outcome::NotSignedIn;

    // The window lives on after Main returns; closing it ends the program.
    auto* window = new FrmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    return Outcome::SignedIn;
}

} // namespace modMain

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

#include <QFontMetrics>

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

namespace {

// What showing a window would do first and costs most: its style and fonts resolved (the font
// configuration read at the first text) and its native window made. Shows nothing.
void prepareToShow(QWidget& window)
{
    window.ensurePolished(); // its child widgets with it
    QFontMetrics(window.font()).horizontalAdvance(window.windowTitle());
    window.winId();
}

} // namespace

Outcome Main(SingleInstance& guard, const std::function<void()>& makeToolkit)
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

    // The sign-in dialog is made while the updater runs, hidden: the update may still end the
    // program, and only once it has not does the dialog show.
    std::unique_ptr<frmLogin> login;
    const auto makeLogin = [&login, &makeToolkit] {
        if (makeToolkit)
            makeToolkit();
        login = std::make_unique<frmLogin>();
        prepareToShow(*login);
    };
    // May hand over to the updater and end the process itself.
    modAutoUpdateV1_Launcher::RunAutoUpdate(false, makeLogin);

    AppTitle = programTitle;
    SetDatabaseTransportSecurity();
    // Waits on the database servers keep the windows going and can be cancelled.
    cMySQL::SetCallRunner(ResponsiveWait::run);
    ResponsiveWait::setCaption(AppTitle);

    // No updater ran (none to run, or its own check failed).
    if (!login)
        makeLogin();
    login->exec();
    const bool signedIn = login->LoginSucceeded();
    login.reset(); // the dialog is unloaded before the main window opens
    if (!signedIn)
        return Outcome::NotSignedIn;

    // The window lives on after Main returns; closing it ends the program.
    auto* window = new FrmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    return Outcome::SignedIn;
}

} // namespace modMain

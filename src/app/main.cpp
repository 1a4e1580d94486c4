#include "forms/WindowsOnDemand.h"
#include "modMain.h"
#include "os/ProgramFolder.h"
#include "os/SessionBus.h"
#include "os/SingleInstance.h"
#include "os/UserFolders.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

int main(int argc, char** argv)
{
    // The toolkit is made when the first window is: the update check and the updater's run come
    // first and show nothing unless they must, and the sign-in dialog is made while the updater
    // runs (see modMain).
    std::unique_ptr<QApplication> app;
    QTranslator qtKorean;
    const auto makeToolkit = [&] {
        if (app)
            return;
        // A session without a message bus gets none started for this program's windows.
        SessionBus::noneWhereAbsent();
        app = std::make_unique<QApplication>(argc, argv);
        // The desktop matches the windows to the program's desktop entry by its name: the package's,
        // or the one scripts/install-desk writes.
        QGuiApplication::setDesktopFileName(UserFolders::packageManaged() ? QStringLiteral("com.tovan.csadmin")
                                                                         : QStringLiteral("csadmin"));
        // The windows ask for the Korean system font of the original platform.
        QFont::insertSubstitution(QStringLiteral("굴림"), QStringLiteral("NanumGothic"));
        // Qt's own texts (the save dialog's columns and buttons) in Korean, where its translations are
        // installed.
        if (qtKorean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtKorean);
    };
    BoxesOnDemand dialogs(makeToolkit);
    Dialogs::setPort(&dialogs);
    ProgressWindowOnDemand progress(makeToolkit);
    ProgressPort::setPort(&progress);

    // Held until the process ends: it is what a second copy finds.
    SingleInstance guard(QFileInfo(ProgramFolder::executablePath()).fileName());
    if (modMain::Main(guard, makeToolkit) != modMain::Outcome::SignedIn)
        return 0;
    // The main window is open; the program lives until it closes.
    return QApplication::exec();
}

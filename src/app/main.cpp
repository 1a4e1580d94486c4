#include "forms/MessageBoxDialogs.h"
#include "forms/ProgressWindow.h"
#include "modMain.h"
#include "os/ProgramFolder.h"
#include "os/SessionBus.h"
#include "os/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    // A session without a message bus gets none started for this program's windows.
    SessionBus::noneWhereAbsent();
    QApplication app(argc, argv);
    MessageBoxDialogs dialogs;
    Dialogs::setPort(&dialogs);
    ProgressWindow progress;
    ProgressPort::setPort(&progress);
    // The windows ask for the Korean system font of the original platform.
    QFont::insertSubstitution(QStringLiteral("굴림"), QStringLiteral("NanumGothic"));
    // Qt's own texts (the save dialog's columns and buttons) in Korean, where its translations are installed.
    QTranslator qtKorean;
    if (qtKorean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtKorean);

    // Held until the process ends: it is what a second copy finds.
    SingleInstance guard(QFileInfo(ProgramFolder::executablePath()).fileName());
    if (modMain::Main(guard) != modMain::Outcome::SignedIn)
        return 0;
    // The main window is open; the program lives until it closes.
    return app.exec();
}

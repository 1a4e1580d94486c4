#include "platform/MessageBoxDialogs.h"
#include "util/AppTitle.h"
#include "Deployment.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MessageBoxDialogs dialogs;
    Dialogs::setPort(&dialogs);
    AppTitle = QString::fromUtf8(Deployment::ProgramTitle);
    return 0;
}

// The file changer: filechanger.exe "<file>;New_<file>"
//
// Replaces <file> of its own folder with the new copy (FileChange) and starts
// it. Exit status: 0 when the program was replaced and started, 1 when it was
// not, 2 for a malformed argument.

#include "CompanionArgs.h"
#include "FileChange.h"
#include "os/ProgramFolder.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto fields = CompanionArgs::split(app.arguments().mid(1));
    if (!fields || !CompanionArgs::isPlainFileName(fields->first)
        || fields->second != QStringLiteral("New_") + fields->first) {
        CompanionArgs::complain(QStringLiteral("usage: filechanger.exe \"<file>;New_<file>\""));
        return 2;
    }
    return FileChange::run(ProgramFolder::path(), fields->first);
}

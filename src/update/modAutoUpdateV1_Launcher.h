#pragma once
// The update check at start: keeps the updater current, runs it, and hands a
// new copy of the program over to the file changer.

#include <QString>

#include <functional>

namespace modAutoUpdateV1_Launcher {

// skipSelfCheck: run the updater without first checking its own revision.
// Returns, and start-up goes on, or ends the program. A program the package manager installed
// (UserFolders::packageManaged) leaves its updates to it: this returns at once. Cancelled through the
// progress window, it returns with the folder as it was.
// whileUpdating, when given, runs while the updater runs (once it has started, before
// the wait for its end): it must show nothing, since the update may still end the program.
void RunAutoUpdate(bool skipSelfCheck, const std::function<void()>& whileUpdating = {});

// True when the updater is current or both companion programs were downloaded
// again; false when the version file cannot be read, a download fails or the
// operator cancels (then nothing has been written).
bool AutoUpdaterSelfUpdate();

// The revision the updater is told: the third number of the version in the
// running executable's version block, or the build's own when it has none.
int ProgramRevision();

// The updater's parameter string for the program's revision and file name: "<revision>;<file
// name>" as one quoted word, so that the command line's splitting keeps every blank of the name.
QString UpdaterParameters(int revision, const QString& fileName);

// What ending the program does; tests record it instead. An empty function
// restores ending the process.
void setEndProgram(std::function<void()> end);

} // namespace modAutoUpdateV1_Launcher

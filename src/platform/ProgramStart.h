#pragma once
// Starting other programs, and the desktop's folder view.
// A started program shows its windows the way it likes: there is no portable
// way to ask another program for a hidden or minimized first window.

#include <QString>
#include <QStringList>

#include <functional>

namespace ProgramStart {

// Starts a program and waits, without a time limit, until it has ended.
// Its output goes to this process's own output. False when it could not be
// started; then there is nothing to wait for.
bool runAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory);

// Starts a program that lives on by itself; false when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory);

// Opens a folder with the desktop's opener (xdg-open).
bool openFolderView(const QString& folder);
// Tests see the request instead of a file manager; an empty function restores the opener.
void setFolderViewOverride(std::function<bool(const QString&)> opener);

// True while any process of this user runs the executable file at `path`.
bool isRunning(const QString& path);

// Adds execute permission wherever the file has read permission.
bool makeExecutable(const QString& path);

} // namespace ProgramStart

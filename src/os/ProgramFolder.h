#pragma once

#include <QString>

namespace ProgramFolder {

// Folder of the running executable, without a trailing separator.
QString path();
// Tests point the program at a folder of their own; empty restores the real one.
void setOverride(const QString& folder);
// folder + separator + name.
QString join(const QString& folder, const QString& name);
// The executable's own path.
QString executablePath();

} // namespace ProgramFolder

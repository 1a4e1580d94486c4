#pragma once
// The argument string both companion programs are started with: two fields
// separated by ";". The program hands it over as one command-line text, so the
// words of the command line are joined again with single blanks.

#include <QString>
#include <QStringList>

#include <optional>

namespace CompanionArgs {

struct Fields
{
    QString first;
    QString second;
};

std::optional<Fields> split(const QStringList& words);

// A file name of the program folder itself, the same on both systems: no
// folder or drive part, not "." or "..", and no name Windows forbids or reads
// as something else (wildcards, a trailing dot or blank, device names), and
// no longer than either system allows.
bool isPlainFileName(const QString& name);

// Writes "<program>: <message>" to the error output.
void complain(const QString& message);

} // namespace CompanionArgs

#pragma once
// Where the program keeps the files an operator's work makes (its connection records, window
// layouts, logs and unfinished changes). Beside the program, as it always has been, in a folder
// the operator owns; but a program the system's package manager installed lives in a folder that
// is not the operator's to write, and then each kind of file goes to the operator's own folder
// for it, named after the program: on Linux the XDG base directories ($XDG_CONFIG_HOME,
// $XDG_STATE_HOME, $XDG_DATA_HOME, or ~/.config, ~/.local/state and ~/.local/share).

#include <QString>

namespace UserFolders {

enum class Kind {
    Config, // what the operator or the program sets for the next start
    State,  // what a run leaves for the next: layouts, logs
    Data,   // what must not be lost: changes whose end the server has yet to tell
};

// The program was installed by the system's package manager: its folder holds the file
// "package-managed", which the package puts there. Such a program never replaces its own files.
bool packageManaged();

// The folder for files of this kind, without a trailing separator. For a packaged program it is
// made (readable by the operator only) when missing; when it cannot be, the path is still
// returned and the writers report or skip as they do for any folder they cannot write.
QString path(Kind kind);

// The operator's own folder of this kind by the platform's rules, without the program's name.
QString baseFolder(Kind kind);

} // namespace UserFolders

#pragma once
// The mariadb command-line client run to its end: how the benches seed the sandbox and ask it.

#include <QByteArray>
#include <QStringList>

// Runs `mariadb` with the arguments and the bytes on its input (none when empty), its output
// thrown away or kept in `output`. False, with the client's complaint on stderr, when it failed.
bool runMariadb(const QStringList& args, const QByteArray& input, bool toNull = false, QByteArray* output = nullptr);

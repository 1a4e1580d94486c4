/*
 * Runs the mariadb client to its end, optionally feeding it input and keeping or discarding its
 * output, and succeeds only on a normal exit with code 0.
 */
#include "MariadbClient.h"

#include <QProcess>
#include <cstdio>

bool runMariadb(const QStringList& args, const QByteArray& input, bool toNull, QByteArray* output)
{
    QProcess p;
    if (toNull)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mariadb"), args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    // Waits with no time limit.
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

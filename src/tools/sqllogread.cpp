// Prints SQL log files (daily, hourly full or slow) as plain text, one
// statement per line: time, duration, statement, count.
//
//   sqllogread FILE...
#include "db/SqlLogReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        err << "usage: sqllogread FILE...\n";
        // Exit status 2 means no file was named; status 1 below marks any file that failed to open
        // or any line that failed to decode.
        return 2;
    }
    int status = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << path << ": " << file.errorString() << '\n';
            status = 1;
            // A file that fails to open is reported, and the remaining files are still read.
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            ++number;
            // Blank lines are skipped but still counted, so reported line numbers match the file;
            // bytes are taken as Latin-1.
            const QString line = QString::fromLatin1(file.readLine()).trimmed();
            if (line.isEmpty())
                continue;
            QString text;
            if (ReadableLogLine(line, &text)) {
                out << text << '\n';
            } else {
                err << path << ':' << number << ": not an encoded log line\n";
                status = 1;
            }
        }
    }
    return status;
}

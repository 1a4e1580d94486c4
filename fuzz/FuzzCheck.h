#pragma once
// What the fuzz targets share: a failed property stops the run as a crash, with
// the input kept by libFuzzer, and a scratch folder for targets that write files.

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A property that does not hold: said on the error output, then the run stops.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);           \
            FuzzCheck::explain(__VA_ARGS__);                                                                 \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace FuzzCheck {

inline void explain() {}

template <typename... Rest> void explain(const QString& label, const QString& value, const Rest&... rest)
{
    // Escaped, so that control characters and odd units stay visible.
    QString shown;
    for (const QChar c : value) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('\\'))
            shown += c;
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    std::fprintf(stderr, "  %s: \"%s\"\n", qPrintable(label), qPrintable(shown));
    explain(rest...);
}

template <typename... Rest> void explain(const QString& label, const QByteArray& value, const Rest&... rest)
{
    std::fprintf(stderr, "  %s: %s\n", qPrintable(label), value.toHex(' ').constData());
    explain(rest...);
}

// A folder for the files a target writes, in memory where the system has such a
// folder: the writes sync to disk, and a run makes millions of them.
inline QString scratchFolder(const char* target)
{
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString folder =
        base + QStringLiteral("/csadmin-fuzz-%1-%2").arg(QLatin1String(target)).arg(qint64(::getpid()));
    QDir().mkpath(folder);
    // Removed when the run ends, whatever it found.
    static const struct Removal
    {
        QString folder;
        ~Removal() { QDir(folder).removeRecursively(); }
    } removal{folder};
    return removal.folder;
}

} // namespace FuzzCheck

#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
QString g_lockFolder;
}

SingleInstance::SingleInstance(const QString& name) : m_name(name) {}

SingleInstance::~SingleInstance()
{
    // Closing the descriptor releases the lock; the file stays, so a process that
    // opened it meanwhile never locks a file that is no longer in the folder.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::holdsLock() const
{
    return m_fd >= 0;
}

void SingleInstance::setLockFolder(const QString& folder)
{
    g_lockFolder = folder;
}

QString SingleInstance::lockFolder()
{
    if (!g_lockFolder.isEmpty())
        return g_lockFolder;
    // XDG_RUNTIME_DIR when the session has one; Qt falls back to a private folder in /tmp.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::lockFilePath() const
{
    QString name = m_name;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return lockFolder() + QLatin1Char('/') + name + QLatin1String(".lock");
}

bool SingleInstance::previousInstance()
{
    if (m_tried)
        return m_previous;
    m_tried = true;

    const QString folder = lockFolder();
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(lockFilePath());
    // Close-on-exec: a program started from here (the updater) must not keep the lock
    // alive after this process has ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return m_previous = false; // no place for a lock: let this copy run rather than refuse all
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return m_previous = held;
    }
    m_fd = fd;
    return m_previous = false;
}

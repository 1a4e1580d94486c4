#pragma once
// Tells whether another process of this program is already running: each
// process takes an exclusive lock on one file in the user's runtime folder (on
// Windows: a named mutex) and keeps it for its whole life. The system drops the
// lock when the process ends, however it ends, so a crash never leaves a stale
// "running" mark.

#include <QString>

class SingleInstance
{
public:
    // name: the lock's name (one file "<name>.lock"), the same for every copy of the program.
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another process (or another guard of the same name) holds the lock.
    // The first call tries to take it; a guard that got it keeps it until destroyed.
    bool previousInstance();
    bool holdsLock() const;

    // The lock file (on Windows: the mutex's name).
    QString lockFilePath() const;

    // Folder of the lock files; tests point it at a temporary folder. Empty restores the default.
    static void setLockFolder(const QString& folder);
    static QString lockFolder();

private:
    QString m_name;
    int m_fd = -1;          // the lock file
    void* m_mutex = nullptr; // Windows: the mutex
    bool m_tried = false;
    bool m_previous = false;
};

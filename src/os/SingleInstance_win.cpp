#include "SingleInstance.h"

#include <windows.h>

// A named mutex in the session's namespace: the system closes its handle when
// the process ends, however it ends, and programs started from here do not
// inherit it.

namespace {
QString g_lockFolder;
}

SingleInstance::SingleInstance(const QString& name) : m_name(name) {}

SingleInstance::~SingleInstance()
{
    if (m_mutex)
        ::CloseHandle(static_cast<HANDLE>(m_mutex));
}

void SingleInstance::setLockFolder(const QString& folder)
{
    g_lockFolder = folder;
}

QString SingleInstance::lockFolder()
{
    return g_lockFolder;
}

bool SingleInstance::holdsLock() const
{
    return m_mutex != nullptr;
}

QString SingleInstance::lockFilePath() const
{
    // The mutex name; a test's folder keeps its guards apart from the real ones.
    QString name = g_lockFolder.isEmpty() ? m_name : g_lockFolder + QLatin1Char('/') + m_name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("Local\\csadmin-") + name;
}

bool SingleInstance::previousInstance()
{
    if (m_tried)
        return m_previous;
    m_tried = true;
    const std::wstring name = lockFilePath().toStdWString();
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        // Someone holds the name with other access rights: that is a copy of this program.
        return m_previous = ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return m_previous = true;
    }
    m_mutex = mutex;
    return m_previous = false;
}

#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>
#include <io.h>

#include <string>

// The replace is done here rather than by QSaveFile: its rename neither writes
// through nor waits for a target that another program holds open, and it goes on
// when the flush to disk failed.

namespace WholeFile {
namespace {

bool failed(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool failedWithCode(QString* error, const char* what, DWORD code)
{
    return failed(error, QString::fromLatin1(what) + QStringLiteral(": ") + qt_error_string(static_cast<int>(code)));
}

std::wstring nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A scanner or a backup that has the target open keeps it for a moment; a
// folder or a read-only file stays what it is however long one waits.
bool worthWaitingFor(const std::wstring& target, DWORD code)
{
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION)
        return false;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES
           || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// A new file beside the target (on the same volume, so that the replace is a
// rename) under a name of its own; it goes with this object unless it was put in
// place. Not a QTemporaryFile: that one stays open after its close, and Windows
// renames no open file.
class FileBeside
{
  public:
    explicit FileBeside(const QString& target)
    {
        for (int attempt = 0; attempt < 16 && !m_created; ++attempt) {
            const quint32 tag = QRandomGenerator::global()->generate();
            m_file.setFileName(target + QStringLiteral(".%1.tmp").arg(tag, 8, 16, QLatin1Char('0')));
            m_created = m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            if (!m_created && !m_file.exists())
                break; // not a clash of names: the folder refuses
        }
    }
    ~FileBeside()
    {
        m_file.close();
        if (m_created && !m_placed)
            QFile::remove(m_file.fileName());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    bool created() const { return m_created; }
    QFile& file() { return m_file; }
    void placed() { m_placed = true; }

  private:
    QFile m_file;
    bool m_created = false;
    bool m_placed = false;
};

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error,
           const std::function<bool(QFileDevice&)>& prepare)
{
    if (QFileInfo(path).isDir())
        return failed(error, QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(path)));
    FileBeside beside(path);
    QFile& file = beside.file();
    if (!beside.created())
        return failed(error, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failed(error, file.errorString());
    if (prepare && !prepare(file))
        return failed(error, file.errorString());
    // Windows reserves a file's space when it is written, so a full disk fails the
    // write; the flush to disk still can fail (a lost network drive, a disk error).
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !::FlushFileBuffers(handle))
        return failedWithCode(error, "cannot flush the file to disk", ::GetLastError());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failed(error, file.errorString());
    if (!replace(file.fileName(), path, error))
        return false;
    beside.placed();
    return true;
}

bool replace(const QString& from, const QString& to, QString* error)
{
    const std::wstring source = nativePath(from);
    const std::wstring target = nativePath(to);
    for (int waited = 0;; waited += ReplaceRetryStepMs) {
        // Write-through: the rename is on the disk when the call returns.
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = ::GetLastError();
        if (waited >= ReplaceRetryMs || !worthWaitingFor(target, code))
            return failedWithCode(error, "cannot put the file in place", code);
        ::Sleep(ReplaceRetryStepMs);
    }
}

bool writeOwnerOnly(const QString& path, const QByteArray& bytes, QString* error)
{
    // The file takes its folder's permissions: the operator's profile, or the program folder.
    return write(path, bytes, error);
}

} // namespace WholeFile

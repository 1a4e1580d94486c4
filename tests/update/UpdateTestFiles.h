#pragma once
// File helpers shared by the update tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace UpdateTestFiles {

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !permissions || QFile::setPermissions(path, permissions);
}

inline QFile::Permissions executable()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
           | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
}

// Lines of a text file, without the empty one after the last line break.
inline QStringList lines(const QString& path)
{
    QStringList result = QString::fromUtf8(read(path)).split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace UpdateTestFiles

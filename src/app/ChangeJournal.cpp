#include "ChangeJournal.h"

#include "os/ProgramFolder.h"
#include "os/WholeFile.h"

#include <QFile>
#include <QUrl>

namespace ChangeJournal {

namespace {

const QByteArray Header = "# 결과를 확인하지 못한 계정 변경: user_id app_id 새값 비고 logtype loghost logip 이전기록수\n";

// Each field percent-encoded (UTF-8), so that no byte of a value can split a line or a field.
QByteArray field(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QString text(const QByteArray& encoded)
{
    return QUrl::fromPercentEncoding(encoded);
}

} // namespace

QString path()
{
    return ProgramFolder::join(ProgramFolder::path(), QStringLiteral("unsettled-changes.txt"));
}

QByteArray encode(const QList<LostChange::Change>& changes)
{
    QByteArray out = Header;
    for (const LostChange::Change& c : changes) {
        const QList<QByteArray> fields = {field(c.userId),         QByteArray::number(c.appId),
                                          QByteArray::number(c.newValue), field(c.action),
                                          QByteArray::number(c.logtype),  field(c.host),
                                          field(c.ip),                    QByteArray::number(c.rowsBefore)};
        out += fields.join('\t') + '\n';
    }
    return out;
}

QList<LostChange::Change> decode(const QByteArray& bytes)
{
    QList<LostChange::Change> changes;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.trimmed().split('\t');
        if (f.size() != 8)
            continue;
        LostChange::Change c;
        bool ok[5] = {};
        c.userId = text(f[0]);
        c.appId = f[1].toLongLong(&ok[0]);
        c.newValue = f[2].toInt(&ok[1]);
        c.action = text(f[3]);
        c.logtype = f[4].toShort(&ok[2]);
        c.host = text(f[5]);
        c.ip = text(f[6]);
        c.rowsBefore = f[7].toInt(&ok[3]);
        ok[4] = c.newValue == 0 || c.newValue == 1;
        if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && !c.userId.isEmpty())
            changes.append(c);
    }
    return changes;
}

QList<LostChange::Change> entries()
{
    QByteArray bytes;
    if (WholeFile::read(path(), bytes) != WholeFile::ReadResult::Read)
        return {};
    return decode(bytes);
}

bool add(const LostChange::Change& change)
{
    QByteArray bytes;
    if (WholeFile::read(path(), bytes) == WholeFile::ReadResult::Failed)
        return false;
    QList<LostChange::Change> changes = decode(bytes);
    changes.append(change);
    return replace(changes);
}

bool replace(const QList<LostChange::Change>& changes)
{
    if (changes.isEmpty())
        return !QFile::exists(path()) || QFile::remove(path());
    return WholeFile::writeOwnerOnly(path(), encode(changes));
}

} // namespace ChangeJournal

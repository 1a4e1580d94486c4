/*
 * Keeps the journal of unsettled account changes as a text file with one tab-separated line per
 * change. encode writes a header comment, then the lines it keeps untouched, then the changes;
 * decode reads them back and keeps only well-formed lines of this desk. add and remove each read
 * the whole file, change the list and write all of it back. Hold is a QLockFile beside the journal
 * that keeps other sessions out between that read and that write.
 */
#include "ChangeJournal.h"

#include "modHostInfo.h"
#include "os/ProgramFolder.h"
#include "os/UserFolders.h"
#include "os/WholeFile.h"

#include <QFile>
#include <QLockFile>
#include <QUrl>

#include <optional>

namespace ChangeJournal {

namespace {

// It starts with '#', so decode skips it; every write puts it first again.
const QByteArray Header = "# 결과를 확인하지 못한 계정 변경 2: 방식 토큰 user_id app_id 새값 비고 logtype loghost logip "
                          "이전기록수 이전자기기록수\n";
// The count of fields encode writes and entryOf expects; a line with any other count goes to the
// lines kept untouched.
constexpr int FieldCount = 11;

// Each field percent-encoded (UTF-8), so that no byte of a value can split a line or a field.
QByteArray field(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QString text(const QByteArray& encoded)
{
    return QUrl::fromPercentEncoding(encoded);
}

QByteArray wayField(LostChange::Way way)
{
    // Procedure is written as "p" and every other way as "s", and entryOf reads them back the same
    // way.
    return way == LostChange::Way::Procedure ? "p" : "s";
}

// One line of the journal's form, or nothing.
std::optional<LostChange::Change> entryOf(const QByteArray& line, const QString& host)
{
    const QList<QByteArray> f = line.split('\t');
    if (f.size() != FieldCount || (f[0] != "p" && f[0] != "s"))
        return std::nullopt;
    LostChange::Change c;
    // ok[0] to ok[4] record that each number parsed; ok[5] records the change's own checks.
    bool ok[6] = {};
    c.way = f[0] == "p" ? LostChange::Way::Procedure : LostChange::Way::Statements;
    // Read as Latin-1 because encode writes the token with toLatin1.
    c.token = QString::fromLatin1(f[1]);
    c.userId = text(f[2]);
    c.appId = f[3].toLongLong(&ok[0]);
    c.newValue = f[4].toInt(&ok[1]);
    c.action = text(f[5]);
    c.logtype = f[6].toShort(&ok[2]);
    c.host = text(f[7]);
    c.ip = text(f[8]);
    c.logRowsBefore = f[9].toLongLong(&ok[3]);
    c.ownRowsBefore = f[10].toLongLong(&ok[4]);
    // The desk name must equal this desk's own. A Procedure change keeps whatever row counts it
    // holds, but a Statements change needs both counts zero or more.
    ok[5] = LostChange::isWellFormed(c) && c.host == host &&
            (c.way == LostChange::Way::Procedure || (c.logRowsBefore >= 0 && c.ownRowsBefore >= 0));
    if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && ok[5]))
        return std::nullopt;
    return c;
}

QString lockPath()
{
    return path() + QStringLiteral(".lock");
}

// The journal's own entries and the lines it keeps untouched; false when it could not be read.
bool load(QList<LostChange::Change>* changes, QList<QByteArray>* others)
{
    QByteArray bytes;
    // Only a Failed read stops here; any other result goes on with the bytes that were read.
    if (WholeFile::read(path(), bytes) == WholeFile::ReadResult::Failed)
        return false;
    *changes = decode(bytes, modHostInfo::GetIPHostName(), others);
    return true;
}

bool store(const QList<LostChange::Change>& changes, const QList<QByteArray>& others, QString* error)
{
    // With nothing left, the file is removed rather than kept with only its header; a file that is
    // already gone counts as done.
    if (changes.isEmpty() && others.isEmpty()) {
        if (!QFile::exists(path()) || QFile::remove(path()))
            return true;
        if (error)
            *error = QStringLiteral("%1: could not be removed").arg(path());
        return false;
    }
    return WholeFile::writeOwnerOnly(path(), encode(changes, others), error);
}

} // namespace

QString path()
{
    return ProgramFolder::join(UserFolders::path(UserFolders::Kind::Data),
                               QStringLiteral("unsettled-changes.txt"));
}

Hold::Hold(int waitMs) : m_lock(std::make_unique<QLockFile>(lockPath()))
{
    // A lock is never old by its age alone: a settle may wait on a slow server. One whose
    // process has ended is taken over.
    m_lock->setStaleLockTime(0);
    // Waits at most waitMs for the lock.
    m_held = m_lock->tryLock(waitMs);
    // LockFailedError means another process holds the lock, so that case leaves failure empty; any
    // other error means the lock file could not be made.
    if (!m_held && m_lock->error() != QLockFile::LockFailedError)
        m_failure = QStringLiteral("%1: could not be made").arg(lockPath());
}

Hold::~Hold() = default;

QByteArray encode(const QList<LostChange::Change>& changes, const QList<QByteArray>& others)
{
    QByteArray out = Header;
    for (const QByteArray& line : others)
        out += line + '\n';
    for (const LostChange::Change& c : changes) {
        const QList<QByteArray> fields = {wayField(c.way),
                                          c.token.toLatin1(),
                                          field(c.userId),
                                          QByteArray::number(c.appId),
                                          QByteArray::number(c.newValue),
                                          field(c.action),
                                          QByteArray::number(c.logtype),
                                          field(c.host),
                                          field(c.ip),
                                          QByteArray::number(c.logRowsBefore),
                                          QByteArray::number(c.ownRowsBefore)};
        out += fields.join('\t') + '\n';
    }
    return out;
}

QList<LostChange::Change> decode(const QByteArray& bytes, const QString& host, QList<QByteArray>* others)
{
    QList<LostChange::Change> changes;
    for (QByteArray line : bytes.split('\n')) {
        // Lines ending in CRLF are read the same as lines ending in LF.
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines and comments go nowhere, so the header is not copied into others and then
        // written twice.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (const std::optional<LostChange::Change> c = entryOf(line, host))
            changes.append(*c);
        else if (others)
            others->append(line);
    }
    return changes;
}

QList<LostChange::Change> entries()
{
    QList<LostChange::Change> changes;
    QList<QByteArray> others;
    // A failed read gives an empty list instead of the entries that were partly read.
    return load(&changes, &others) ? changes : QList<LostChange::Change>();
}

bool add(const LostChange::Change& change, QString* error)
{
    QList<LostChange::Change> changes;
    QList<QByteArray> others;
    if (!load(&changes, &others)) {
        if (error)
            *error = QStringLiteral("%1: could not be read").arg(path());
        return false;
    }
    // Appended after the existing entries, with no check for a token that is already there.
    changes.append(change);
    return store(changes, others, error);
}

bool remove(const QStringList& tokens)
{
    QList<LostChange::Change> changes;
    QList<QByteArray> others;
    if (!load(&changes, &others))
        return false;
    const qsizetype before = changes.size();
    changes.removeIf([&](const LostChange::Change& c) { return tokens.contains(c.token); });
    // When no token matched, the file is not written at all; a failed write returns false with no
    // message.
    return changes.size() == before || store(changes, others, nullptr);
}

} // namespace ChangeJournal

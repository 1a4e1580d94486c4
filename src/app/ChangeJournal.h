#pragma once
// Every block and unblock is written to a small file in the program folder (in the operator's data
// folder when the package manager installed the program, see UserFolders) before it goes to the
// server, and taken out once the server has told what became of it: a change whose end is not
// known (a lost answer, a stop, a crash of the program or of the server's link) is still there at
// the next command or start, and the server settles it then. The file is held by one session at
// a time, for a whole change or a whole settle, so that two sessions sharing the folder never
// settle the same change twice. Only entries of this desk's own form and name are acted
// on: an entry edited by hand or brought from another desk is left as it is.

#include "LostChange.h"

#include <QList>
#include <QString>

#include <memory>

class QLockFile;

namespace ChangeJournal {

// "unsettled-changes.txt" in the program folder, or the operator's data folder for a packaged program.
QString path();

// The journal held by this session while one lives (a lock file beside it); other sessions
// neither change nor settle it meanwhile. A lock whose owner has ended is taken over.
class Hold
{
  public:
    // Waits waitMs at most for another session's hold to end.
    explicit Hold(int waitMs);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return m_held; }
    // Why the hold was not taken when no other session holds it (its lock file could not be
    // made: a folder that cannot be written, a file in its way); empty when held or busy.
    QString failure() const { return m_failure; }

  private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    QString m_failure;
};

// The changes in the journal that this desk may act on; an unreadable journal reads as none
// and is left as it is.
QList<LostChange::Change> entries();

// Adds a change; false (with error saying why) when the journal could not be written whole.
bool add(const LostChange::Change& change, QString* error = nullptr);

// Takes the changes of these tokens out; the entries it does not act on stay as they were.
bool remove(const QStringList& tokens);

// The file's text of changes and back. decode keeps only the entries of the journal's own form
// whose desk is `host`; the lines it does not take (but a comment) go to `others` when given.
QByteArray encode(const QList<LostChange::Change>& changes, const QList<QByteArray>& others = {});
QList<LostChange::Change> decode(const QByteArray& bytes, const QString& host,
                                 QList<QByteArray>* others = nullptr);

} // namespace ChangeJournal

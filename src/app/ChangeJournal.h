#pragma once
// Changes whose outcome the server could not tell when they were made: kept in a small file in
// the program folder until a later connect settles them (log row written or change undone), so
// that no change outlives the program without its log row.

#include "LostChange.h"

#include <QList>
#include <QString>

namespace ChangeJournal {

// "unsettled-changes.txt" in the program folder.
QString path();

// The changes in the journal; an unreadable journal reads as none and is left as it is.
QList<LostChange::Change> entries();

// Adds a change; false when the journal could not be written whole.
bool add(const LostChange::Change& change);

// Replaces the journal by the given changes (removes it when there are none); false when it
// could not be written whole.
bool replace(const QList<LostChange::Change>& changes);

// The file's text of changes and back; lines that are not a change are skipped.
QByteArray encode(const QList<LostChange::Change>& changes);
QList<LostChange::Change> decode(const QByteArray& bytes);

} // namespace ChangeJournal

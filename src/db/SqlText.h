#pragma once
// What the statement runner needs to know of a statement's text.

#include <QString>

namespace SqlText {

// True for a statement that only reads: sending it again after its answer was lost
// cannot change anything. That is a SELECT, SHOW, DESCRIBE or EXPLAIN (after blanks,
// comments and opening parentheses) that, read the way the server reads it under
// either quoting mode (backslash escapes on or off), holds no executable comment, no
// second statement, no INTO (a file or variables), no locking clause (FOR UPDATE, FOR
// SHARE, LOCK IN SHARE MODE), no ANALYZE (which runs the statement), no word of a
// statement that changes data, and calls no function but the built-ins known to
// change nothing (a stored function may write). Everything else counts as a change,
// including text this test cannot read.
bool onlyReads(const QString& sql);

} // namespace SqlText

#pragma once
// What the statement runner needs to know of a statement's text.

#include <QString>

namespace SqlText {

// True for a statement that only reads (SELECT, SHOW, DESCRIBE, EXPLAIN): sending it again
// after its answer was lost cannot change anything. Everything else counts as a change,
// including text this test cannot read (an executable /*! comment, for one).
bool onlyReads(const QString& sql);

} // namespace SqlText

#pragma once
// A grid saved as a CSV file: the visible columns with their headers, the
// visible rows in the grid's current order, quoted as RFC 4180 asks, in UTF-8
// with a byte order mark so that spreadsheet programs read Korean text right.
// Text that a spreadsheet would run as a formula is written so that it shows as text.

#include <QString>

class SpreadGrid;

namespace modSpreadCsv {

// One field, quoted when it holds a comma, a quote or a line break.
QString CsvField(const QString& text);
// The grid as CSV text, lines ended by CR LF; text cells as SpreadGrid::spreadsheetText gives them.
QString SpreadToCsv(SpreadGrid& grid);
// Writes the text to a file beside path and renames it over path only when all of it was written
// and is on the disk: a failure leaves no half file and an existing file untouched. error gets the reason.
bool WriteCsvFile(const QString& text, const QString& path, QString* error);

// The path first offered for a file name: in the documents folder (the home folder where there is
// none), with the characters a file name may not hold replaced.
QString SuggestedPath(const QString& name);
// Asks for a file name (suggested: folder and name), asks before replacing a file, and saves.
// A saved file is told in a floating message, a failed write in the error box. True when saved.
bool SaveSpreadAsCsv(SpreadGrid& grid, const QString& suggested);

} // namespace modSpreadCsv

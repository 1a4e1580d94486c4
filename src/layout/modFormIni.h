#pragma once
// Per-window layout files: where the window stood, whether it was maximised,
// and each grid's column widths (plus an optional font size and row height),
// in program folder/FormIni/<window name><suffix>.ini (the operator's state
// folder when the package manager installed the program, see UserFolders).
// Every call reads or writes the file afresh; nothing is cached.

#include <QString>

class QWidget;
class SpreadGrid;

namespace modFormIni {

// Restores the window (only Left and Top with PosOnly) and every grid on it.
// A value the window or a grid refuses (error 380) is skipped; any other
// error is shown with the file's path and ends the loading.
void LoadFormIni(QWidget& form, bool PosOnly, const QString& Suffix);
// Writes the window state, and the placement unless maximised; nothing while
// the window is hidden or minimised.
void SaveFormIni(QWidget& form, const QString& Suffix);
// Writes one column's width of a visible grid; index -1 for a grid outside a control array.
void SaveSpreadColWidth(QWidget& form, const SpreadGrid& grid, int col, const QString& Suffix, int index);
// Whether the grid answers its Index, i.e. belongs to a control array.
bool IsControlArray(const SpreadGrid& control);

// The layout file of a window, as the operations above use it.
QString FormIniPath(const QWidget& form, const QString& Suffix);

} // namespace modFormIni

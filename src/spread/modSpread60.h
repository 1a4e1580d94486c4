#pragma once
// The common look of every grid, two cell helpers, and the grid's Ctrl
// shortcuts with the find dialog.

#include <QString>

class SpreadGrid;

namespace modSpread60 {

// Applies the common settings one at a time; a setting the grid refuses shows
// its error box and the rest still apply.
void CommonSpreadDesign(SpreadGrid& grid, bool ReadOnly, bool ClearRows, bool UserColSort, bool SingleSelect,
                        bool OddEvenColors);
// Makes Col/Row (either may be -1) number cells with fixed limits and separators.
void SetNumberCellType(SpreadGrid& grid, int Col, int DecPlaces, bool VCenter, int Row, bool NegRed,
                       bool HCenter);
// Col or Row -2 stands for the active column or row; "" when the grid has no value.
QString GetCellText(const SpreadGrid& grid, int Col, int Row);

// The grid's key-down handler: Ctrl+F find, Ctrl+E hide the row, Ctrl+W show
// the rows around it, Ctrl+H the list of shortcuts. Never swallows the key.
void SpreadKeyDown(SpreadGrid& grid, int keyCode, int shift);
void ShowSpreadShortcuts(SpreadGrid& grid);
// MinCol/MaxCol -1: the first and the last column. Returns when the dialog closes.
void ShowFindInSpread(SpreadGrid& grid, int MinCol, int MaxCol);

} // namespace modSpread60

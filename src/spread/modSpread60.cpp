/*
 * Sets every grid up in one common way and handles its Ctrl shortcuts. CommonSpreadDesign passes
 * each setting through guarded, so a setting that throws ControlError is reported through
 * ReportProcError and the settings after it still apply. SetNumberCellType and the key handlers
 * first move the grid's Col and Row, then call setters that act on the cell or block those select.
 * SpreadKeyDown sends Ctrl+F, Ctrl+E, Ctrl+W and Ctrl+H to the find dialog, to hiding or showing
 * rows, and to the shortcut list.
 */
#include "modSpread60.h"

#include "FrmFindInSpread.h"
#include "forms/Dialogs.h"
#include "forms/KeyCodes.h"
#include "SpreadGrid.h"
#include "forms/ErrorBox.h"

namespace modSpread60 {
namespace {

int rgb(int red, int green, int blue)
{
    // Red goes in the low byte: rgb(243, 249, 251) is 243 + 249*256 + 251*65536 = 16513523.
    return red | (green << 8) | (blue << 16);
}

// One setting of CommonSpreadDesign: a refusal is reported and the list goes on.
template <typename Setting> void guarded(Setting&& setting)
{
    try {
        // Only ControlError is caught; any other exception leaves CommonSpreadDesign with none of
        // the later settings applied.
        setting();
    } catch (const ControlError& e) {
        ReportProcError(e.number, e.description, QStringLiteral("CommonSpreadDesign"),
                        QStringLiteral("MduSpread"));
    }
}

} // namespace

void CommonSpreadDesign(SpreadGrid& grid, bool ReadOnly, bool ClearRows, bool UserColSort, bool SingleSelect,
                        bool OddEvenColors)
{
    guarded([&] { grid.SetAppearanceStyle(0); });
    if (ReadOnly) {
        if (SingleSelect)
            guarded([&] { grid.SetOperationMode(3); });
        guarded([&] { grid.SetCursorType(0); });
        guarded([&] { grid.SetCursorStyle(2); });
        guarded([&] { grid.SetSelectBlockOptions(0); });
        // The -1 Col and Row choose the block that SetLock then acts on.
        guarded([&] { grid.SetCol(-1); });
        guarded([&] { grid.SetRow(-1); });
        guarded([&] { grid.SetLock(true); });
    } else {
        guarded([&] { grid.SetEditModePermanent(true); });
        guarded([&] { grid.SetEditModeReplace(true); });
    }
    guarded([&] { grid.SetNoBeep(true); });
    if (UserColSort)
        guarded([&] { grid.SetUserColAction(1); });
    guarded([&] { grid.SetDAutoCellTypes(true); });
    guarded([&] { grid.SetBackColorStyle(1); });
    guarded([&] { grid.SetSelBackColor(rgb(254, 254, 186)); });
    guarded([&] { grid.SetTextTip(1); });
    if (ClearRows)
        guarded([&] { grid.SetMaxRows(0); });
    guarded([&] { grid.SetRefStyle(2); });
    if (OddEvenColors)
        guarded([&] { grid.SetOddEvenRowColor(rgb(255, 255, 255), 0, rgb(243, 249, 251), 0); });
    for (int action = 0; action <= 2; ++action)
        guarded([&] { grid.SetActionKey(action, false, false, 0); });
    // This runs after SetMaxRows(0), and cell (0, 0) gets its label only when row headers are
    // shown.
    if (ClearRows)
        guarded([&] {
            if (grid.RowHeadersShow())
                grid.SetText(0, 0, QStringLiteral("No"));
        });
}

void SetNumberCellType(SpreadGrid& grid, int Col, int DecPlaces, bool VCenter, int Row, bool NegRed,
                       bool HCenter)
{
    // Col and Row must be set first, because every setter below acts on the cell or block they
    // select.
    grid.SetCol(Col);
    grid.SetRow(Row);
    grid.SetCellType(SpreadGrid::CellTypeNumber);
    grid.SetTypeNumberDecPlaces(DecPlaces);
    grid.SetTypeNumberShowSep(true);
    grid.SetTypeNumberMax(999999999999.0);
    grid.SetTypeNumberMin(-999999999999.0);
    if (VCenter)
        grid.SetTypeVAlign(2);
    if (HCenter)
        grid.SetTypeHAlign(2);
    if (NegRed)
        grid.SetTypeNegRed(true);
}

QString GetCellText(const SpreadGrid& grid, int Col, int Row)
{
    // Only -2 is replaced by the active column or row; any other value, -1 included, goes to
    // GetText as given.
    if (Col == -2)
        Col = grid.ActiveCol();
    if (Row == -2)
        Row = grid.ActiveRow();
    QString value;
    // A failed GetText gives an empty string, whatever value may hold.
    if (!grid.GetText(Col, Row, value))
        return QString();
    return value;
}

void SpreadKeyDown(SpreadGrid& grid, int keyCode, int shift)
{
    // Any shift state other than exactly KeyCodes::CtrlMask returns at once, so Ctrl together with
    // Shift or Alt does nothing.
    if (shift != KeyCodes::CtrlMask)
        return;
    switch (keyCode) {
    case 'F':
        ShowFindInSpread(grid, -1, -1);
        break;
    case 'E':
        // An active row of 0 is skipped, so Ctrl+E never hides row 0.
        if (grid.ActiveRow() != 0) {
            grid.SetRow(grid.ActiveRow());
            grid.SetRowHidden(true);
        }
        break;
    case 'W':
        // Shows the rows just above and below the active one, kept within 1 to MaxRows: with row 5
        // of 10 active, rows 4 and 6 are shown; with row 1 active, only row 2 is.
        if (grid.ActiveRow() > 1) {
            grid.SetRow(grid.ActiveRow() - 1);
            grid.SetRowHidden(false);
        }
        if (grid.ActiveRow() < grid.MaxRows()) {
            grid.SetRow(grid.ActiveRow() + 1);
            grid.SetRowHidden(false);
        }
        break;
    case 'H':
        ShowSpreadShortcuts(grid);
        break;
    default:
        break;
    }
}

void ShowSpreadShortcuts(SpreadGrid& grid)
{
    Dialogs::Box box;
    box.icon = Dialogs::Icon::Information;
    box.caption = QStringLiteral("시트내 단축키 목록");
    box.text = QStringList{QStringLiteral(" - Ctrl + H : 단축키 목록보기"),
                           QStringLiteral(" - Ctrl + F : 찾기"), QStringLiteral(" - Ctrl + E : 행숨김"),
                           QStringLiteral(" - Ctrl + W : 행숨김 취소(아래/위행)")}
                   .join(QStringLiteral("\r\n\r\n"));
    Dialogs::show(box);
    // Focus is handed back to the grid once Dialogs::show returns.
    grid.SetFocus();
}

void ShowFindInSpread(SpreadGrid& grid, int MinCol, int MaxCol)
{
    FrmFindInSpread dialog;
    dialog.SetFormInit(grid, MinCol, MaxCol);
    // exec blocks until the dialog is closed.
    dialog.exec();
}

} // namespace modSpread60

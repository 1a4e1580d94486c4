// Common grid design, the cell helpers and the grid's Ctrl shortcuts.
#include "spread/FrmFindInSpread.h"
#include "QtWait.h"
#include "spread/modSpread60.h"
#include "spread/SpreadGrid.h"
#include "util/AppTitle.h"

#include "LiveDialogs.h"
#include "RecordingDialogs.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace modSpread60;

namespace {

// Packs the colour with red in the low byte: 254 + 254·256 + 186·65536 = 12254974, the value read
// back as QColor(254, 254, 186) in the paint test.
constexpr int PaleYellow = 254 | (254 << 8) | (186 << 16);

// A grid of an older version of the control that lacks some members.
class OlderGrid : public SpreadGrid
{
  public:
    // Names of the members whose setters throw ControlError::unsupported on this grid.
    QSet<QString> lacks;
    // The throw comes before the base setter, so a refused setting keeps its old value; TextTip
    // stays 0.
    void SetTextTip(int mode) override
    {
        refuse("TextTip");
        SpreadGrid::SetTextTip(mode);
    }
    void SetSelBackColor(int rgb) override
    {
        refuse("SelBackColor");
        SpreadGrid::SetSelBackColor(rgb);
    }

  private:
    void refuse(const char* member) const
    {
        if (lacks.contains(member))
            throw ControlError::unsupported();
    }
};

// Each test starts from a 4-column, 6-row sheet whose cells read "r<row>c<col>", with no
// remembered search.
class Toolkit : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AppTitle = QStringLiteral("C/S 관리자");
        FrmFindInSpread::forgetLastSearch();
        grid.SetMaxCols(4);
        grid.SetMaxRows(6);
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 4; ++c)
                grid.SetText(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    bool editable(int col, int row) const
    {
        // The grid counts columns and rows from 1 and the model from 0, so (col,row) maps to model
        // index (row-1, col-1).
        return grid.model()->flags(grid.model()->index(row - 1, col - 1)) & Qt::ItemIsEditable;
    }
    // Cell (0,0) is the top-left header corner; the common design writes its label there.
    QString corner() const
    {
        QString value;
        grid.GetText(0, 0, value);
        return value;
    }

    RecordingDialogs dialogs;
    OlderGrid grid;
};

TEST_F(Toolkit, CommonDesignWithEveryFlagMakesABrowseOnlyGrid)
{
    // All five flags are set.
    CommonSpreadDesign(grid, true, true, true, true, true);

    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(grid.AppearanceStyle(), 0);
    EXPECT_EQ(grid.OperationMode(), 3);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid.CursorType(), 0);
    EXPECT_EQ(grid.CursorStyle(), 2);
    EXPECT_EQ(grid.SelectBlockOptions(), 0);
    EXPECT_TRUE(grid.NoBeep());
    EXPECT_EQ(grid.UserColAction(), 1);
    EXPECT_TRUE(grid.DAutoCellTypes());
    EXPECT_EQ(grid.BackColorStyle(), 1);
    EXPECT_EQ(grid.SelBackColor(), PaleYellow);
    EXPECT_EQ(grid.TextTip(), 1);
    // The grid is emptied, yet the column headers stay, as the corner label shows.
    EXPECT_EQ(grid.MaxRows(), 0);
    EXPECT_EQ(grid.RefStyle(), 2);
    for (int action = 0; action <= 2; ++action)
        EXPECT_EQ(grid.ActionKey(action), 0);
    EXPECT_EQ(corner(), "No");

    // Every cell, also of rows added later, is locked; rows alternate colours.
    grid.SetMaxRows(3);
    EXPECT_FALSE(editable(1, 1) || editable(4, 3));
    const auto back = [&](int row) {
        return grid.model()->index(row - 1, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(back(1), QColor(255, 255, 255));
    EXPECT_EQ(back(2), QColor(243, 249, 251));
}

// The selection colour is the cells' own: a grid with a palette of its own would have the style
// cache its header pixmaps under keys of that grid alone, and every history window opened in a
// day would leave more of them behind.
TEST_F(Toolkit, TheSelectionColourPaintsTheSelectedRowAndLeavesThePaletteShared)
{
    CommonSpreadDesign(grid, true, true, true, true, true);
    grid.SetMaxRows(3);
    for (int r = 1; r <= 3; ++r)
        grid.SetText(2, r, QStringLiteral("r%1").arg(r));
    grid.resize(400, 200);
    grid.show();
    grid.SetActiveCell(1, 2);
    QApplication::processEvents();

    // Grabs the painted viewport. Row 2 is active, and whole rows are selected, so its third cell
    // should show the selection colour; sampling near the right edge of the cell keeps clear of
    // the text.
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.model()->index(1, 2));
    EXPECT_EQ(shot.pixelColor(cell.right() - 2, cell.center().y()), QColor(254, 254, 186));
    const QRect unselected = grid.visualRect(grid.model()->index(0, 2));
    EXPECT_NE(shot.pixelColor(unselected.right() - 2, unselected.center().y()), QColor(254, 254, 186));

    OlderGrid other;
    CommonSpreadDesign(other, true, true, true, true, true);
    // Two designed grids, and the application's palette for a header, all share one palette cache
    // key, so no grid got a palette of its own.
    EXPECT_EQ(other.horizontalHeader()->palette().cacheKey(), grid.horizontalHeader()->palette().cacheKey());
    EXPECT_EQ(grid.horizontalHeader()->palette().cacheKey(), QApplication::palette(grid.horizontalHeader()).cacheKey());
}

TEST_F(Toolkit, CommonDesignWithoutFlagsKeepsAnEditingGridAndItsRows)
{
    // Only the fourth flag is set.
    CommonSpreadDesign(grid, false, false, false, true, false);

    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(grid.EditModePermanent());
    EXPECT_TRUE(grid.EditModeReplace());
    EXPECT_EQ(grid.OperationMode(), 0) << "SingleSelect counts only for a read-only grid";
    EXPECT_TRUE(editable(2, 2));
    EXPECT_EQ(grid.MaxRows(), 6);
    EXPECT_EQ(grid.UserColAction(), 0);
    EXPECT_FALSE(grid.model()->index(1, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(corner(), "");
    // The settings that do not depend on a flag.
    EXPECT_EQ(grid.AppearanceStyle(), 0);
    EXPECT_TRUE(grid.NoBeep());
    EXPECT_TRUE(grid.DAutoCellTypes());
    EXPECT_EQ(grid.BackColorStyle(), 1);
    EXPECT_EQ(grid.SelBackColor(), PaleYellow);
    EXPECT_EQ(grid.TextTip(), 1);
    EXPECT_EQ(grid.RefStyle(), 2);
}

// Clearing still empties the grid, but with the row headers hidden the corner cell gets no label.
TEST_F(Toolkit, ClearingAGridWithoutRowHeadersWritesNoCornerLabel)
{
    grid.SetRowHeadersShow(false);
    CommonSpreadDesign(grid, true, true, true, true, true);
    EXPECT_EQ(grid.MaxRows(), 0);
    EXPECT_EQ(corner(), "");
}

TEST_F(Toolkit, EachRefusedSettingShowsOneBoxAndTheRestStillApply)
{
    // The expected box text names the error number, its message, the procedure and the module.
    const QString lacking = "Error 438 (Object doesn't support this property or method) in procedure "
                            "CommonSpreadDesign of Module MduSpread";
    grid.lacks = {"TextTip"};
    dialogs.expect();
    CommonSpreadDesign(grid, true, true, true, true, true);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, lacking);
    EXPECT_EQ(dialogs.last().caption, AppTitle);
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
    // The refused TextTip setting left the old value 0, while the settings after it were still
    // applied.
    EXPECT_EQ(grid.TextTip(), 0);
    EXPECT_EQ(grid.MaxRows(), 0) << "the settings after the refused one";
    EXPECT_EQ(grid.RefStyle(), 2);
    EXPECT_EQ(corner(), "No");

    // clear() empties the record, so the next count covers only the second design run.
    dialogs.clear();
    grid.lacks = {"TextTip", "SelBackColor"};
    dialogs.expect();
    dialogs.expect();
    CommonSpreadDesign(grid, true, true, true, true, true);
    EXPECT_EQ(dialogs.count(), 2) << "one box per refused setting";
}

TEST_F(Toolkit, NumberCellTypeTakesTheRowAsItsFifthArgument)
{
    // Column 2, and 3 as the fifth argument is the row, as the test's name says; "-1234.56" shows
    // rounded to one decimal place, with a thousands separator and centred.
    SetNumberCellType(grid, 2, 1, true, 3, false, true);
    grid.SetText(2, 3, "-1234.56");
    grid.SetText(2, 4, "-1234.56");
    const QModelIndex cell = grid.model()->index(2, 1);
    EXPECT_EQ(cell.data().toString(), "-1,234.6");
    EXPECT_EQ(Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()), Qt::AlignCenter);
    EXPECT_FALSE(cell.data(Qt::ForegroundRole).isValid()) << "NegRed false";
    EXPECT_EQ(grid.model()->index(3, 1).data().toString(), "-1234.56") << "only row 3 was made a number cell";

    // Row -1 makes every row of column 3 a number cell, which is why rows 5 and 6 are both
    // formatted.
    SetNumberCellType(grid, 3, 0, false, -1, true, false);
    grid.SetText(3, 5, "-999999999999");
    grid.SetText(3, 6, "1000000000000");
    EXPECT_EQ(grid.model()->index(4, 2).data().toString(), "-999,999,999,999");
    EXPECT_EQ(grid.model()->index(4, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // 1000000000000 is one more than 999,999,999,999, so the cell holds no value.
    EXPECT_EQ(grid.model()->index(5, 2).data().toString(), "") << "beyond twelve nines";
    EXPECT_EQ(Qt::Alignment(grid.model()->index(4, 2).data(Qt::TextAlignmentRole).toInt()),
              Qt::AlignRight | Qt::AlignTop);
}

// -2 for the column or the row stands for the active cell's column or row, here (3,5).
TEST_F(Toolkit, GetCellTextReadsACellOrTheActiveOne)
{
    grid.SetActiveCell(3, 5);
    EXPECT_EQ(GetCellText(grid, -2, -2), "r5c3");
    EXPECT_EQ(GetCellText(grid, 1, -2), "r5c1");
    EXPECT_EQ(GetCellText(grid, -2, 2), "r2c3");
    EXPECT_EQ(GetCellText(grid, 4, 1), "r1c4");
    // The sheet has 4 columns, so column 5 is outside it.
    EXPECT_EQ(GetCellText(grid, 5, 1), "") << "no value outside the sheet";
    SetNumberCellType(grid, 4, 0, false, -1, false, false);
    // "r1c4" is not a number, so once column 4 is a number column the cell reads empty.
    EXPECT_EQ(GetCellText(grid, 4, 1), "") << "a number cell without a number has no value";
}

// ---- Keyboard commands ----

class Shortcuts : public Toolkit
{
  protected:
    // SpreadKeyDown takes the key code by reference and is fed the grid's KeyDown signal, so real
    // key presses reach it.
    void SetUp() override
    {
        Toolkit::SetUp();
        QObject::connect(&grid, &SpreadGrid::KeyDown,
                         [this](int& keyCode, int shift) { SpreadKeyDown(grid, keyCode, shift); });
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(&grid, key, modifiers);
    }
    // Lists the hidden rows counted from 1, for example "2,5".
    QString hiddenRows() const
    {
        QStringList rows;
        for (int r = 1; r <= grid.MaxRows(); ++r)
            if (grid.isRowHidden(r - 1))
                rows << QString::number(r);
        return rows.join(',');
    }
    void hide(int row)
    {
        grid.SetRow(row);
        grid.SetRowHidden(true);
    }
};

TEST_F(Shortcuts, CtrlEHidesTheActiveRowAndCtrlWShowsItsNeighbours)
{
    // Ctrl+E hides active row 3; rows 2 and 4 are then hidden by hand, so that Ctrl+W has
    // neighbours to show.
    grid.SetActiveCell(1, 3);
    press(Qt::Key_E);
    EXPECT_EQ(hiddenRows(), "3");
    hide(4);
    hide(2);
    press(Qt::Key_W);
    EXPECT_EQ(hiddenRows(), "3") << "the rows above and below come back, the active one stays hidden";
}

TEST_F(Shortcuts, CtrlWAtTheEdgesShowsOnlyTheRowThatExists)
{
    // From row 1 only row 2 below exists, and row 5 stays hidden; from row 6, the last row, only
    // row 5 above is shown, and row 2 stays hidden.
    hide(2);
    hide(5);
    grid.SetActiveCell(1, 1);
    press(Qt::Key_W);
    EXPECT_EQ(hiddenRows(), "5");
    hide(2);
    grid.SetActiveCell(1, 6);
    press(Qt::Key_W);
    EXPECT_EQ(hiddenRows(), "2");
}

TEST_F(Shortcuts, CtrlEWithoutAnActiveRowDoesNothing)
{
    // Clearing the current index leaves no active row; 2 is the shift value that the Ctrl-only
    // tests pass directly.
    grid.setCurrentIndex(QModelIndex());
    ASSERT_EQ(grid.ActiveRow(), 0);
    SpreadKeyDown(grid, 'E', 2);
    EXPECT_EQ(hiddenRows(), "");
}

TEST_F(Shortcuts, OnlyCtrlAloneCounts)
{
    grid.SetActiveCell(1, 3);
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_E, Qt::NoModifier);
    press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    // No timer is set to close a dialog here, so if Ctrl+Shift+F opened the find dialog the test
    // would hang.
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); // no dialog: it would block here
    EXPECT_EQ(hiddenRows(), "");
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(Shortcuts, CtrlHListsTheShortcutsAndGivesTheGridTheFocusBack)
{
    grid.activateWindow();
    grid.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    ASSERT_TRUE(grid.hasFocus());
    // A real box is shown; whileShown runs while it is up, and press answers it with Return.
    LiveDialogs boxes; // the real box takes the focus while it is up
    bool lostWhileShown = false;
    boxes.whileShown = [&](QMessageBox&) { lostWhileShown = !grid.hasFocus(); };
    boxes.press(Qt::Key_Return);
    SpreadKeyDown(grid, 'H', 2);
    ASSERT_EQ(boxes.count(), 1);
    const Dialogs::Box& box = boxes.last();
    EXPECT_EQ(box.caption, "시트내 단축키 목록");
    EXPECT_EQ(box.icon, Dialogs::Icon::Information);
    EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(box.text,
              " - Ctrl + H : 단축키 목록보기\r\n\r\n - Ctrl + F : 찾기\r\n\r\n - Ctrl + E : 행숨김\r\n\r\n"
              " - Ctrl + W : 행숨김 취소(아래/위행)");
    EXPECT_TRUE(lostWhileShown) << "the grid had lost the focus to the box";
    EXPECT_EVENTUALLY(grid.hasFocus());
}

TEST_F(Shortcuts, CtrlFOpensTheFindDialogOverAllColumns)
{
    grid.SetActiveCell(1, 1);
    bool opened = false;
    // Rejects the modal dialog once it is up; without this, press would block in the dialog's
    // loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<FrmFindInSpread*>(QApplication::activeModalWidget());
        opened = dialog != nullptr;
        if (dialog)
            dialog->reject();
    });
    press(Qt::Key_F);
    EXPECT_TRUE(opened);
}

} // namespace

// The find dialog: its controls, both search directions with wrap-around,
// hidden columns and rows, the column limit and the remembered search.
#include "spread/FrmFindInSpread.h"
#include "QtWait.h"
#include "spread/modSpread60.h"
#include "spread/SpreadGrid.h"
#include "forms/Twips.h"
#include "util/AppTitle.h"

#include "RecordingDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Values for the direction combo box's current index: item 0 is the along-the-rows walk and item 1
// the down-the-columns walk, as ControlsCaptionsLayoutAndTabOrder checks.
constexpr int AlongRows = 0;
constexpr int DownColumns = 1;

class FindDialog : public ::testing::Test
{
  protected:
    // Each test starts from the same 5-column, 6-row sheet and from a dialog with no remembered
    // search.
    void SetUp() override
    {
        AppTitle = QStringLiteral("C/S 관리자");
        // Without this the text, direction and exact-match choice kept from an earlier test would
        // fill the dialog, and FirstOpeningIsEmpty would fail.
        FrmFindInSpread::forgetLastSearch();
        grid.SetMaxCols(5);
        grid.SetMaxRows(6);
        // SetText takes the column first, so cell (2,4) first holds "r4c2"; none of these texts
        // contains "kim", "chi" or "far", so the only hits are the cells set below.
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 5; ++c)
                grid.SetText(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
        // kim stands at (3,2), (2,4) and (4,5).
        grid.SetText(3, 2, "kim");
        // "Kimchi" matches "kim" only when case is ignored and a part of the cell may match, and
        // it is also the only cell holding "chi".
        grid.SetText(2, 4, "Kimchi");
        // "KIM" matches "kim" as the whole cell in another case, so it is the hit that exact-match
        // searches keep.
        grid.SetText(4, 5, "KIM");
    }

    // Opens the dialog as ShowFindInSpread does and acts on it once it is up.
    void withDialog(const std::function<void(FrmFindInSpread&)>& act, int minCol = -1, int maxCol = -1)
    {
        // Stays false if the queued check never ran or found no modal dialog, so EXPECT_TRUE(ran)
        // below catches a dialog that never opened.
        bool ran = false;
        // ShowFindInSpread blocks in the dialog's modal loop, so the actions have to be queued
        // beforehand; a zero timer fires once that loop processes events.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<FrmFindInSpread*>(QApplication::activeModalWidget());
            // A failing ASSERT only returns from this lambda. The dialog is then left open, and
            // ran stays false.
            ASSERT_NE(dialog, nullptr);
            ran = true;
            act(*dialog);
            // The dialog must close, or ShowFindInSpread would never return; tests that already
            // closed it with Esc, the close box or the close button skip this.
            if (dialog->isVisible())
                dialog->findChild<QPushButton*>("cmdClose")->click();
        });
        // -1 for either column bound is what tests pass when they set no limit.
        modSpread60::ShowFindInSpread(grid, minCol, maxCol);
        EXPECT_TRUE(ran);
    }

    // Runs "find next" `times` times from `from`, answering the expected boxes;
    // answers the active cells after each click.
    QStringList findFrom(QPoint from, const QString& text, int direction, int times, bool exact = false,
                         int minCol = -1, int maxCol = -1)
    {
        // The search starts after the active cell, so this point decides which hit comes first.
        grid.SetActiveCell(from.x(), from.y());
        QStringList cells;
        withDialog(
            [&](FrmFindInSpread& dialog) {
                dialog.findChild<QLineEdit*>("txtFindWd")->setText(text);
                dialog.findChild<QComboBox*>("cboFindDir")->setCurrentIndex(direction);
                dialog.findChild<QCheckBox*>("chkSameAll")->setChecked(exact);
                for (int i = 0; i < times; ++i) {
                    dialog.findChild<QPushButton*>("cmdFind")->click();
                    // Records "col,row" after each click; when nothing is found the active cell
                    // stays where it was, so a repeated entry shows the failed search.
                    cells << QStringLiteral("%1,%2").arg(grid.ActiveCol()).arg(grid.ActiveRow());
                }
            },
            minCol, maxCol);
        return cells;
    }

    // Only the last box recorded is checked, so the caller must have raised at least one.
    void expectNotFoundBox()
    {
        ASSERT_GE(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().caption, "검색실패");
        EXPECT_EQ(dialogs.last().text, "일치하는 데이터가 없습니다.");
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Information);
        EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
    }

    // Collects the message boxes the code raises so their caption, text, icon and buttons can be
    // checked without showing them.
    RecordingDialogs dialogs;
    SpreadGrid grid;
};

TEST_F(FindDialog, ControlsCaptionsLayoutAndTabOrder)
{
    withDialog([](FrmFindInSpread& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "찾기");
        // The dialog's size is given in twips and converted, so the check holds at any screen
        // resolution.
        EXPECT_EQ(dialog.size(), QSize(Twips::toPixels(4800), Twips::toPixels(1635)));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
        EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        const auto twips = [](int l, int t, int w, int h) {
            return QRect(Twips::toPixels(l), Twips::toPixels(t), Twips::toPixels(w), Twips::toPixels(h));
        };
        auto* label1 = dialog.findChild<QLabel*>("Label1");
        auto* label2 = dialog.findChild<QLabel*>("Label2");
        auto* text = dialog.findChild<QLineEdit*>("txtFindWd");
        auto* direction = dialog.findChild<QComboBox*>("cboFindDir");
        auto* exact = dialog.findChild<QCheckBox*>("chkSameAll");
        auto* find = dialog.findChild<QPushButton*>("cmdFind");
        auto* close = dialog.findChild<QPushButton*>("cmdClose");
        ASSERT_TRUE(label1 && label2 && text && direction && exact && find && close);
        EXPECT_EQ(label1->text(), "찾을 내용(&F):");
        EXPECT_EQ(label1->buddy(), text);
        EXPECT_EQ(label2->text(), "검색 방향(&D):");
        EXPECT_EQ(label2->buddy(), direction);
        EXPECT_EQ(direction->itemText(0), "행(가로방향)");
        EXPECT_EQ(direction->itemText(1), "열(세로방향)");
        EXPECT_EQ(exact->text(), "완전일치(&A)");
        EXPECT_EQ(find->text(), "다음 찾기(&N)");
        EXPECT_TRUE(find->isDefault());
        EXPECT_EQ(close->text(), "닫기(&C)");
        EXPECT_EQ(label1->geometry(), twips(180, 180, 1140, 195));
        EXPECT_EQ(text->geometry(), twips(1395, 135, 3300, 330));
        EXPECT_EQ(label2->geometry(), twips(180, 585, 1140, 195));
        EXPECT_EQ(direction->geometry(), twips(1395, 540, 1770, 300));
        EXPECT_EQ(exact->geometry(), twips(3330, 585, 1320, 240));
        EXPECT_EQ(find->geometry(), twips(2160, 1035, 1230, 420));
        EXPECT_EQ(close->geometry(), twips(3465, 1035, 1230, 420));

        // The text box must hold the focus once the dialog is up; the focus can arrive after the
        // dialog opens, so the check waits.
        EXPECT_EVENTUALLY(QApplication::focusWidget() == text);
        // Expected Tab order after the text box; it ends on the text box again, which shows the
        // chain wraps round.
        const QList<QWidget*> order = {direction, find, close, exact, text};
        QWidget* at = text;
        for (QWidget* next : order) {
            at = at->nextInFocusChain();
            // Skips labels and any other widget that cannot take the focus or is not shown in the
            // dialog.
            while (at->focusPolicy() == Qt::NoFocus || !at->isVisibleTo(&dialog))
                at = at->nextInFocusChain();
            EXPECT_EQ(at, next) << next->objectName().toStdString();
        }
    });
}

TEST_F(FindDialog, EnterOnAFocusedButtonPressesIt)
{
    grid.SetActiveCell(1, 1);
    withDialog([&](FrmFindInSpread& dialog) {
        auto* text = dialog.findChild<QLineEdit*>("txtFindWd");
        auto* find = dialog.findChild<QPushButton*>("cmdFind");
        auto* close = dialog.findChild<QPushButton*>("cmdClose");
        text->setText("kim");
        find->setFocus(Qt::TabFocusReason);
        // From (1,1), the first "kim" along the rows is at column 3 of row 2.
        QTest::keyClick(find, Qt::Key_Return);
        EXPECT_EQ(grid.ActiveCol(), 3);
        EXPECT_EQ(grid.ActiveRow(), 2);
        EXPECT_TRUE(dialog.isVisible());

        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible()) << "Enter on the close button closes, it does not find";
        // The active cell is still (3,2), so Enter on the close button did not run another search.
        EXPECT_EQ(grid.ActiveRow(), 2);
    });
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FindDialog, AlongTheRowsWithWrapAround)
{
    // Along the rows from (1,1): row 2 gives (3,2), row 4 gives "Kimchi" at (2,4), row 5 gives
    // "KIM" at (4,5), and the fourth click wraps round to (3,2).
    EXPECT_EQ(findFrom({1, 1}, "kim", AlongRows, 4), QStringList({"3,2", "2,4", "4,5", "3,2"}));
}

TEST_F(FindDialog, TheHitRowIsScrolledToTheTop)
{
    // With 300 rows in a 200-pixel-high view, row 250 starts far out of sight, so TopRow can only
    // be 250 if the search scrolled it there.
    grid.SetMaxRows(300);
    grid.SetText(1, 250, "far down");
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    EXPECT_EQ(findFrom({1, 1}, "far", AlongRows, 1), QStringList({"1,250"}));
    EXPECT_EQ(grid.TopRow(), 250);
}

TEST_F(FindDialog, DownTheColumnsWithWrapAround)
{
    // Down the columns from (1,1): column 2 gives (2,4), column 3 gives (3,2), column 4 gives
    // (4,5), and then the search wraps back to (2,4).
    EXPECT_EQ(findFrom({1, 1}, "kim", DownColumns, 4), QStringList({"2,4", "3,2", "4,5", "2,4"}));
}

TEST_F(FindDialog, WrapsRoundToTheOnlyHitBeforeTheActiveCell)
{
    // (5,6) is the last cell in both orders, so the only "chi" is reached by wrapping round to the
    // start.
    EXPECT_EQ(findFrom({5, 6}, "chi", AlongRows, 1), QStringList({"2,4"}));
    EXPECT_EQ(findFrom({5, 6}, "chi", DownColumns, 1), QStringList({"2,4"}));
}

// Starting on the only hit, the walk comes back to the active cell, and that counts as not found;
// a text found nowhere leaves the cell where it was, with the same box.
TEST_F(FindDialog, AHitOnlyInTheActiveCellOrNoneAtAllIsReported)
{
    dialogs.expect();
    EXPECT_EQ(findFrom({2, 4}, "chi", AlongRows, 1), QStringList({"2,4"}));
    expectNotFoundBox();
    dialogs.expect();
    EXPECT_EQ(findFrom({2, 4}, "chi", DownColumns, 1), QStringList({"2,4"}));
    expectNotFoundBox();
    dialogs.expect();
    EXPECT_EQ(findFrom({1, 1}, "nowhere", AlongRows, 1), QStringList({"1,1"}));
    expectNotFoundBox();
    EXPECT_EQ(dialogs.count(), 3);
}

TEST_F(FindDialog, ExactMatchWantsTheWholeCellInAnyCase)
{
    // Exact match skips "Kimchi" but takes "kim" and "KIM": (3,2), then (4,5), then a wrap back to
    // (3,2).
    EXPECT_EQ(findFrom({1, 1}, "KIM", AlongRows, 3, true), QStringList({"3,2", "4,5", "3,2"}));
}

TEST_F(FindDialog, HiddenColumnsArePassedOverButHiddenRowsAreNot)
{
    // SetCol and SetRow choose the column and row that the following Hidden setters act on.
    grid.SetCol(3);
    grid.SetColHidden(true);
    grid.SetRow(4);
    grid.SetRowHidden(true);
    // "kim" at (3,2) is skipped in both directions because column 3 is hidden, while (2,4) in
    // hidden row 4 is still found.
    EXPECT_EQ(findFrom({1, 1}, "kim", AlongRows, 3), QStringList({"2,4", "4,5", "2,4"}));
    EXPECT_EQ(findFrom({1, 1}, "kim", DownColumns, 3), QStringList({"2,4", "4,5", "2,4"}));
}

TEST_F(FindDialog, ALastColumnLimitsBothDirections)
{
    // With column 3 as the last column, (4,5) is out of range, so each direction cycles between
    // (3,2) and (2,4) only.
    EXPECT_EQ(findFrom({1, 1}, "kim", AlongRows, 3, false, -1, 3), QStringList({"3,2", "2,4", "3,2"}));
    EXPECT_EQ(findFrom({1, 1}, "kim", DownColumns, 3, false, -1, 3), QStringList({"2,4", "3,2", "2,4"}));
    // A first column too: the walk starts there.
    EXPECT_EQ(findFrom({4, 6}, "kim", DownColumns, 1, false, 3, -1), QStringList({"3,2"}));
}

TEST_F(FindDialog, EnterInTheTextBoxFindsTheNextHit)
{
    grid.SetActiveCell(1, 1);
    withDialog([&](FrmFindInSpread& dialog) {
        auto* text = dialog.findChild<QLineEdit*>("txtFindWd");
        text->setText("kim");
        // Enter in the text box presses the default find button.
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_EQ(grid.ActiveCol(), 3);
        EXPECT_EQ(grid.ActiveRow(), 2);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for the next hit";
    });
}

TEST_F(FindDialog, FirstOpeningIsEmptyAndLaterOnesShowTheLastSearchEvenAfterEsc)
{
    withDialog([](FrmFindInSpread& dialog) {
        auto* text = dialog.findChild<QLineEdit*>("txtFindWd");
        EXPECT_EQ(text->text(), "");
        EXPECT_EQ(dialog.findChild<QComboBox*>("cboFindDir")->currentIndex(), AlongRows);
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("chkSameAll")->isChecked());
        text->setText("park");
        dialog.findChild<QComboBox*>("cboFindDir")->setCurrentIndex(DownColumns);
        dialog.findChild<QCheckBox*>("chkSameAll")->setChecked(true);
        // Esc closes the dialog, yet the values entered are kept, as the second opening shows.
        QTest::keyClick(text, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible()) << "Esc closes";
    });
    withDialog([](FrmFindInSpread& dialog) {
        auto* text = dialog.findChild<QLineEdit*>("txtFindWd");
        EXPECT_EQ(text->text(), "park");
        EXPECT_EQ(dialog.findChild<QComboBox*>("cboFindDir")->currentIndex(), DownColumns);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("chkSameAll")->isChecked());
        // Selecting the whole text lets typing replace the last search; the selection is set once
        // the text box has the focus, so the check waits.
        EXPECT_EVENTUALLY(text->selectedText() == "park"); // the whole text is selected on focus
        text->setText("lee");
        dialog.findChild<QComboBox*>("cboFindDir")->setCurrentIndex(AlongRows);
        // Closing through the window's close box also keeps the values.
        dialog.close(); // the close box
    });
    withDialog([](FrmFindInSpread& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("txtFindWd")->text(), "lee");
        EXPECT_EQ(dialog.findChild<QComboBox*>("cboFindDir")->currentIndex(), AlongRows);
    });
}

} // namespace

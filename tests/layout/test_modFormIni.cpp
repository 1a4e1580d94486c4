// Layout files: what is restored, what is skipped, what is written and when.
#include "layout/FormWindow.h"
#include "layout/modFormIni.h"
#include "os/ProfileIni.h"
#include "spread/SpreadGrid.h"
#include "forms/Twips.h"
#include "util/AppTitle.h"

#include "RecordingDialogs.h"
#include "TestEnv.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace modFormIni;

namespace {

// A window that saves its placement while closing, as the main window does.
class TestForm : public QWidget
{
  public:
    // Design placement 100,80 and 600 by 400 pixels, and a five-column grid named spMain, whose
    // sections the files below address.
    TestForm()
    {
        setObjectName("FrmTest");
        grid = new SpreadGrid(this);
        grid->setObjectName("spMain");
        grid->SetMaxCols(5);
        setGeometry(100, 80, 600, 400);
    }
    SpreadGrid* grid;

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Saves with an empty suffix and always accepts, so the close itself never depends on
        // saving.
        SaveFormIni(*this, QString());
        event->accept();
    }
};

class LayoutFiles : public TempProgramFolder
{
  protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("C/S 관리자");
    }
    // FormIni/FrmTest, the suffix and .ini under the program folder: the file LoadFormIni and
    // SaveFormIni use for this form.
    QString path(const QString& suffix = QString()) const
    {
        return folder() + "/FormIni/FrmTest" + suffix + ".ini";
    }
    void writeIni(const QByteArray& text, const QString& suffix = QString())
    {
        QDir().mkpath(folder() + "/FormIni");
        QFile file(path(suffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString read(const QString& section, const QString& key) const
    {
        return GetPrivateProfileString(section, key, "<none>", 100, path());
    }

    // Counts every box the code shows; most tests expect none.
    RecordingDialogs dialogs;
    TestForm form;
};

TEST_F(LayoutFiles, WithoutAFileNothingIsRestored)
{
    form.grid->SetColWidth(2, 6.75);
    LoadFormIni(form, false, QString());
    EXPECT_EQ(form.geometry(), QRect(100, 80, 600, 400));
    EXPECT_EQ(form.grid->ColWidth(2), 6.75);
}

TEST_F(LayoutFiles, RestoresPlacementAndColumnWidths)
{
    // Left 1500 twips is 100 pixels. Column 7 lies above MaxCols 5 and is passed over without a
    // box; column 2 has no entry and keeps 6.75.
    writeIni("[FormPosition]\r\nWindowState=0\r\nLeft=1500\r\nTop=3000\r\nWidth=10500\r\nHeight=6750\r\n"
             "[spMain_ColsWidth]\r\n1=4.5\r\n3=12\r\n7=20\r\n");
    form.grid->SetColWidth(2, 6.75);
    LoadFormIni(form, false, QString());
    EXPECT_EQ(FormWindow::Left(form), 1500);
    EXPECT_EQ(FormWindow::Top(form), 3000);
    EXPECT_EQ(FormWindow::Width(form), 10500);
    EXPECT_EQ(FormWindow::Height(form), 6750);
    EXPECT_EQ(form.grid->ColWidth(1), 4.5);
    EXPECT_EQ(form.grid->ColWidth(2), 6.75) << "a column without a stored width keeps its own";
    EXPECT_EQ(form.grid->ColWidth(3), 12);
    EXPECT_EQ(dialogs.count(), 0) << "a stored column above MaxCols is ignored";
}

TEST_F(LayoutFiles, PositionOnlyLeavesSizeAndStateAlone)
{
    writeIni("[FormPosition]\r\nWindowState=2\r\nLeft=1500\r\nTop=3000\r\nWidth=9000\r\nHeight=6000\r\n");
    // With position only, Left and Top move the window to 100,200 pixels; the size and the stored
    // maximised state are not applied.
    LoadFormIni(form, true, QString());
    EXPECT_EQ(form.pos(), QPoint(100, 200));
    EXPECT_EQ(form.size(), QSize(600, 400));
    EXPECT_EQ(FormWindow::WindowState(form), FormWindow::Normal);
}

TEST_F(LayoutFiles, ZeroOrNegativePositionsAndRefusedSizesAreSkippedAndLoadingGoesOn)
{
    // Left 0 and Top -300 are skipped and Width -5 is refused by the window, yet the Height and
    // the column width after them still apply.
    writeIni(
        "[FormPosition]\r\nLeft=0\r\nTop=-300\r\nWidth=-5\r\nHeight=4500\r\n[spMain_ColsWidth]\r\n2=7\r\n");
    LoadFormIni(form, false, QString());
    EXPECT_EQ(form.pos(), QPoint(100, 80));
    EXPECT_EQ(form.width(), 600) << "the window refuses a width of -5";
    EXPECT_EQ(FormWindow::Height(form), 4500) << "the step after the refused one";
    EXPECT_EQ(form.grid->ColWidth(2), 7);
    EXPECT_EQ(dialogs.count(), 0);
}

// Whatever the file says, the window opens where the operator can reach it: what was fine
// in the file is kept, the rest falls back.
TEST_F(LayoutFiles, ARestoredWindowIsAlwaysReachable)
{
    // At 15 twips a pixel, Left 1500, Top 1500, 6000 by 4500 is 100,100 and 400 by 300 pixels.
    // Left 30000 (2000 pixels) is off the screen, so the window is centred with its size; 300 by 0
    // falls below the 200 by 150 minimum and springs back to it; negative sizes are refused and
    // 600 by 400 stays; Left 11250 (750 pixels) still shows a corner and is kept. Absurd numbers
    // are only checked to land on screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char* name;
        QByteArray placement;
        QRect expected; // pixels; an empty rectangle: only "on the screen" is checked
    } cases[] = {
        {"a fine layout is kept", "Left=1500\r\nTop=1500\r\nWidth=6000\r\nHeight=4500",
         QRect(100, 100, 400, 300)},
        {"a monitor unplugged since: centred with its size",
         "Left=30000\r\nTop=1500\r\nWidth=6000\r\nHeight=4500",
         QRect(screen.center().x() - 200, screen.center().y() - 150, 400, 300)},
        {"below and right of every screen", "Left=200000\r\nTop=200000\r\nWidth=6000\r\nHeight=4500",
         QRect(screen.center().x() - 200, screen.center().y() - 150, 400, 300)},
        {"numbers out of all reason", "Left=999999999\r\nTop=999999999\r\nWidth=6000\r\nHeight=4500",
         QRect()},
        {"a size below the minimum is applied and springs back to the minimum",
         "Left=1500\r\nTop=1500\r\nWidth=300\r\nHeight=0", QRect(100, 100, 200, 150)},
        {"a refused size keeps the design size", "Left=1500\r\nTop=1500\r\nWidth=-300\r\nHeight=-1",
         QRect(100, 100, 600, 400)},
        {"a corner still showing is reachable", "Left=11250\r\nTop=1500\r\nWidth=6000\r\nHeight=4500",
         QRect(750, 100, 400, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm window;
        // The minimum that the springing-back case runs into.
        window.setMinimumSize(200, 150);
        writeIni("[FormPosition]\r\n" + c.placement + "\r\n");
        LoadFormIni(window, false, QString());
        const QRect placed = Twips::rect(FormWindow::Left(window), FormWindow::Top(window),
                                         FormWindow::Width(window), FormWindow::Height(window));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(placed, c.expected);
        }
        const QRect shown = screen.intersected(placed);
        // Reachable means at least 48 by 48 pixels of the window overlap the available screen
        // area.
        EXPECT_TRUE(shown.width() >= 48 && shown.height() >= 48) << placed.x() << "," << placed.y();
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(LayoutFiles, TheWindowRefusesANegativeSizeItself)
{
    try {
        // Error 380 comes from the window itself; LoadFormIni skips past it, as the refused sizes
        // above show.
        FormWindow::SetWidth(form, -5);
        ADD_FAILURE() << "accepted";
    } catch (const ControlError& e) {
        EXPECT_EQ(e.number, 380);
    }
}

TEST_F(LayoutFiles, OnlyAStoredMaximisedStateIsApplied)
{
    // WindowState 1 is minimised and never restored; 2 maximises.
    writeIni("[FormPosition]\r\nWindowState=1\r\n");
    LoadFormIni(form, false, QString());
    EXPECT_EQ(FormWindow::WindowState(form), FormWindow::Normal) << "minimised is never restored";

    writeIni("[FormPosition]\r\nWindowState=2\r\n");
    LoadFormIni(form, false, QString());
    EXPECT_EQ(FormWindow::WindowState(form), FormWindow::Maximized);
    LoadFormIni(form, false, QString()); // already maximised: nothing happens
    EXPECT_EQ(FormWindow::WindowState(form), FormWindow::Maximized);
}

TEST_F(LayoutFiles, AnMdiChildIsMaximisedOnlyWhenItIsTheOnlyOne)
{
    writeIni("[FormPosition]\r\nWindowState=2\r\n");
    QMdiArea area;
    auto* child = new TestForm;
    area.addSubWindow(child);
    auto* other = new QWidget;
    other->setObjectName("FrmOther");
    area.addSubWindow(other);
    // Another MDI child is open, so the stored maximised state is not applied.
    LoadFormIni(*child, false, QString());
    EXPECT_EQ(FormWindow::WindowState(*child), FormWindow::Normal);
    // The sub-window wrapping the other child is its parent; deleting it leaves the test form as
    // the only child.
    delete other->parentWidget();
    LoadFormIni(*child, false, QString());
    EXPECT_EQ(FormWindow::WindowState(*child), FormWindow::Maximized);
}

TEST_F(LayoutFiles, ValuesAreReadUpToNineCharactersAndOnlyWhenNumeric)
{
    // abc and wide are skipped; " 1,500 " comes back as 1500; only the first nine characters of
    // 12.3456789123 are read, giving 12.345678; 1e1 reads as 10.
    writeIni("[FormPosition]\r\nLeft=abc\r\nTop= 1,500 \r\n[spMain_ColsWidth]\r\n1=12.3456789123\r\n2=wide\r\n"
             "3=1e1\r\n");
    form.grid->SetColWidth(2, 6.75);
    LoadFormIni(form, false, QString());
    EXPECT_EQ(form.x(), 100);
    EXPECT_EQ(FormWindow::Top(form), 1500);
    EXPECT_DOUBLE_EQ(form.grid->ColWidth(1), 12.345678);
    EXPECT_EQ(form.grid->ColWidth(2), 6.75);
    EXPECT_EQ(form.grid->ColWidth(3), 10);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(LayoutFiles, FontSizeAndRowHeightApplyToCellsAndTheTallerHeaderRow)
{
    // FontSize reaches both the cells and header row 0; RowHeight 15 sets the default (-1) and the
    // data rows, while the header row ends up taller at 17.
    writeIni("[spMain_General]\r\nFontSize=11\r\nRowHeight=15\r\n");
    form.grid->SetMaxRows(3);
    LoadFormIni(form, false, QString());
    SpreadGrid& grid = *form.grid;
    grid.SetCol(2);
    grid.SetRow(3);
    EXPECT_EQ(grid.FontSize(), 11);
    grid.SetRow(0);
    EXPECT_EQ(grid.FontSize(), 11);
    EXPECT_EQ(grid.RowHeight(-1), 15);
    EXPECT_EQ(grid.RowHeight(2), 15);
    EXPECT_EQ(grid.RowHeight(0), 17);
}

TEST_F(LayoutFiles, ARefusedGridValueAbandonsThatGridOnly)
{
    auto* second = new SpreadGrid(&form);
    second->setObjectName("spList");
    second->SetMaxCols(2);
    // Width -1 for column 2 is refused: column 1 is already set, column 3 and the spMain_General
    // font are not applied, and spList is still restored.
    writeIni("[spMain_ColsWidth]\r\n1=5\r\n2=-1\r\n3=7\r\n[spMain_General]\r\nFontSize=14\r\n"
             "[spList_ColsWidth]\r\n1=6\r\n");
    LoadFormIni(form, false, QString());
    EXPECT_EQ(form.grid->ColWidth(1), 5);
    EXPECT_EQ(form.grid->ColWidth(3), 9) << "the rest of the grid is abandoned";
    form.grid->SetCol(1);
    form.grid->SetRow(1);
    EXPECT_NE(form.grid->FontSize(), 14);
    EXPECT_EQ(second->ColWidth(1), 6) << "the next grid is still restored";
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(LayoutFiles, AnyOtherErrorShowsTheBoxWithThePathAndStopsLoading)
{
    // 9e99 overflows Left: the box carries the error, procedure and module, then the file path
    // with native separators, and nothing after Left is applied.
    writeIni("[FormPosition]\r\nLeft=9e99\r\nTop=1500\r\n[spMain_ColsWidth]\r\n1=5\r\n");
    dialogs.expect();
    LoadFormIni(form, false, QString());
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "Error 6 (Overflow) in procedure LoadFormIni of Module modFormIni\r\n" +
                                       QDir::toNativeSeparators(path()));
    EXPECT_EQ(dialogs.last().caption, AppTitle);
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(form.y(), 80) << "nothing after the error";
    EXPECT_EQ(form.grid->ColWidth(1), 9);
}

TEST_F(LayoutFiles, AControlArrayGridKeepsItsIndexInTheSectionName)
{
    EXPECT_FALSE(IsControlArray(*form.grid));
    // With an index the grid's sections carry it, spMain_2_ColsWidth, and the width 8 from there
    // is what the grid ends up with rather than 5.
    form.grid->SetIndex(2);
    EXPECT_TRUE(IsControlArray(*form.grid));
    writeIni("[spMain_ColsWidth]\r\n1=5\r\n[spMain_2_ColsWidth]\r\n1=8\r\n");
    LoadFormIni(form, false, QString());
    EXPECT_EQ(form.grid->ColWidth(1), 8);

    form.show();
    form.grid->SetColWidth(3, 11.5);
    // Passing index 2 writes the width into spMain_2_ColsWidth.
    SaveSpreadColWidth(form, *form.grid, 3, QString(), 2);
    EXPECT_EQ(read("spMain_2_ColsWidth", "3"), "11.5");
}

TEST_F(LayoutFiles, SavesThePlacementOfANormalWindowInTwips)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SaveFormIni(form, "_b");
    const QString file = path("_b");
    ASSERT_TRUE(QFile::exists(file));
#ifndef _WIN32
    // Like every settings file, the operator's only.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
#endif
    // The saved numbers are the frame geometry, window frame included, times 15 twips a pixel.
    const QRect outer = form.frameGeometry();
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "WindowState", "", 100, file), "0");
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Left", "", 100, file),
              QString::number(outer.x() * 15));
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Top", "", 100, file), QString::number(outer.y() * 15));
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Width", "", 100, file),
              QString::number(outer.width() * 15));
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Height", "", 100, file),
              QString::number(outer.height() * 15));

    // What was saved comes back on the next opening.
    TestForm next;
    LoadFormIni(next, false, "_b");
    // Loading the file into a fresh form puts its frame exactly where the first one was.
    EXPECT_EQ(next.frameGeometry(), outer);
}

TEST_F(LayoutFiles, AMaximisedWindowWritesOnlyItsState)
{
    // A normal placement is already on file; a maximised save sets WindowState to 2 and leaves
    // Left and Width as they were.
    writeIni("[FormPosition]\r\nWindowState=0\r\nLeft=1500\r\nTop=3000\r\nWidth=9000\r\nHeight=6000\r\n");
    form.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SaveFormIni(form, QString());
    EXPECT_EQ(read("FormPosition", "WindowState"), "2");
    EXPECT_EQ(read("FormPosition", "Left"), "1500");
    EXPECT_EQ(read("FormPosition", "Width"), "9000");
}

TEST_F(LayoutFiles, AMinimisedOrHiddenWindowWritesNothing)
{
    // The form was never shown, so no file is made; a minimised window writes none either.
    SaveFormIni(form, QString());
    EXPECT_FALSE(QFile::exists(path())) << "hidden";
    form.show();
    form.setWindowState(Qt::WindowMinimized);
    SaveFormIni(form, QString());
    EXPECT_FALSE(QFile::exists(path())) << "minimised";
}

TEST_F(LayoutFiles, ColumnWidthsAreSavedAtFullPrecisionAndReadBackCut)
{
    form.show();
    form.grid->SetColWidth(2, 10.123456789012);
    // With no index (-1) the width goes to spMain_ColsWidth with all its digits.
    SaveSpreadColWidth(form, *form.grid, 2, QString(), -1);
    EXPECT_EQ(read("spMain_ColsWidth", "2"), "10.123456789012");
    form.grid->SetColWidth(2, 3);
    LoadFormIni(form, false, QString());
    // Reading keeps nine characters, so 10.123456789012 comes back as 10.123456.
    EXPECT_DOUBLE_EQ(form.grid->ColWidth(2), 10.123456);
}

TEST_F(LayoutFiles, AHiddenGridDoesNotSaveItsWidths)
{
    form.show();
    // A hidden grid writes nothing, not even the file.
    form.grid->hide();
    SaveSpreadColWidth(form, *form.grid, 2, QString(), -1);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LayoutFiles, AFolderThatCannotBeMadeNeverStopsTheWindowFromClosing)
{
    // A plain file named FormIni keeps the folder from being made; saving then fails without a box
    // and the close still succeeds.
    QFile blocker(folder() + "/FormIni"); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SaveSpreadColWidth(form, *form.grid, 1, QString(), -1);
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(QFileInfo(folder() + "/FormIni").isFile());
}

} // namespace

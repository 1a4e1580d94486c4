// The grid's data side: texts, headers, number cells, colours, the redraw
// switch, searching, validation and sizes.
#include "spread/SpreadGrid.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QHeaderView>
#include <QStyle>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr int Red = 0x0000ff; // red in the lowest byte
constexpr int Blue = 0xff0000;

QColor colorOf(const QVariant& brush)
{
    return brush.isValid() ? brush.value<QBrush>().color() : QColor();
}

class Grid : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        grid.SetMaxCols(5);
        grid.SetMaxRows(4);
    }
    QModelIndex cell(int col, int row) const { return grid.model()->index(row - 1, col - 1); }
    QVariant data(int col, int row, int role) const { return cell(col, row).data(role); }
    QString shown(int col, int row) const { return data(col, row, Qt::DisplayRole).toString(); }
    QString text(int col, int row) const
    {
        QString value;
        grid.GetText(col, row, value);
        return value;
    }

    SpreadGrid grid;
};

// Collects the model tester's complaints instead of aborting.
QStringList* g_modelTestFailures = nullptr;
void collectModelTest(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_modelTestFailures && type == QtWarningMsg && QByteArray(context.category) == "qt.modeltest")
        g_modelTestFailures->append(message);
}

TEST_F(Grid, ModelPassesTheItemModelTesterThroughEveryKindOfChange)
{
    QStringList failures;
    g_modelTestFailures = &failures;
    const QtMessageHandler previous = qInstallMessageHandler(collectModelTest);
    {
        QAbstractItemModelTester tester(grid.model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        grid.SetText(1, 1, "a");
        grid.SetCol(2);
        grid.SetRow(-1);
        grid.SetCellType(SpreadGrid::CellTypeNumber);
        grid.SetText(2, 1, "-5");
        grid.SetMaxRows(20);
        grid.SetReDraw(false);
        grid.SetMaxRows(0);
        grid.SetMaxRows(30);
        for (int r = 1; r <= 30; ++r)
            grid.SetText(1, r, QString::number(30 - r));
        grid.SetReDraw(true);
        grid.sortRows(1, Qt::AscendingOrder);
        grid.SetMaxCols(7);
        grid.SetOddEvenRowColor(0xffffff, 0, 0xfbf9f3, 0);
        grid.SetMaxRows(3);
        grid.SetMaxRows(0);
    }
    qInstallMessageHandler(previous);
    g_modelTestFailures = nullptr;
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(Grid, TextsOfCellsHeadersAndTheCorner)
{
    grid.SetText(2, 3, "kim");
    grid.SetText(3, 0, "유저ID");
    grid.SetText(0, 2, "*");
    grid.SetText(0, 0, "No");

    EXPECT_EQ(text(2, 3), "kim");
    EXPECT_EQ(shown(2, 3), "kim");
    EXPECT_EQ(text(3, 0), "유저ID");
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "유저ID");
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "A"); // never set: letters
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical).toString(), "*");
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), "3"); // row numbers
    EXPECT_EQ(text(0, 0), "No");
    auto* corner = grid.findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->text(), "No");

    QString value = "stale";
    EXPECT_FALSE(grid.GetText(6, 1, value)) << "column beyond MaxCols";
    EXPECT_EQ(value, "");
    EXPECT_FALSE(grid.GetText(1, 5, value)) << "row beyond MaxRows";
    EXPECT_FALSE(grid.GetText(-2, 1, value));
    EXPECT_TRUE(grid.GetText(1, 1, value)) << "an empty text cell still has a value";
    grid.SetText(9, 9, "outside"); // ignored, as the control does
    EXPECT_EQ(grid.MaxRows(), 4);
}

// Cells are kept one or two bytes a character as their text needs, a row's cells
// together: a cell rewritten longer or shorter, or in the other width, must
// leave its neighbours as they were, in its own row and in the rows around it.
TEST_F(Grid, CellsKeepTheirTextWhenTheyAreRewrittenLongerShorterOrWider)
{
    grid.SetMaxCols(6);
    const QString huge = QString(300000, QChar(u'가')) + "끝"; // larger than a block of the store
    const struct
    {
        int col, row;
        QString text;
    } writes[] = {
        // row 2 written in order, then row 1: row 2 is no longer the last one written
        {1, 2, "a"},
        {2, 2, "b"},
        {3, 2, "c"},
        {4, 2, "d"},
        {5, 2, "e"},
        {6, 2, "f"},
        {1, 1, "x"},
        {3, 1, "김"},
        {3, 2, "김철수 상사 본점 (주)"}, // longer and two bytes a character, mid-row
        {1, 2, ""},                      // shorter: emptied
        {5, 2, "café"},                  // Latin-1 beyond ASCII stays one byte a character
        {2, 2, "이"},                    // a one-character wide cell after an emptied one
        {6, 2, "ff"},                    // the last cell of the row, rewritten at the end
        {3, 2, "c2"},                    // back to one byte a character
        {4, 3, "tail"},
        {4, 3, "tail, rewritten while it is the last row written"},
        {2, 3, huge}, // a cell of its own size
        {5, 3, "후"},
        {1, 4, "e\u0301"},                 // neighbours of the big cell; combining accent
        {6, 1, QString(70, QChar(u'ㄱ'))}, // a length that takes two bytes to write down
        {2, 1, "after a long cell"},
    };
    QString expected[7][5];
    for (const auto& w : writes) {
        grid.SetText(w.col, w.row, w.text);
        expected[w.col][w.row] = w.text;
        for (int c = 1; c <= 6; ++c)
            for (int r = 1; r <= 4; ++r)
                ASSERT_EQ(text(c, r), expected[c][r])
                    << "cell " << c << "," << r << " after writing " << w.col << "," << w.row;
    }
    EXPECT_EQ(shown(3, 2), "c2");
    EXPECT_EQ(grid.SearchCol(5, 0, -1, "CAFÉ", 0), 2) << "a one-byte cell compares as text";
    EXPECT_EQ(grid.SearchRow(3, 0, -1, "가끝", SpreadGrid::SearchPartialMatch), 2);

    // Fewer columns drop the cells beyond; more columns bring them back empty.
    grid.SetMaxCols(3);
    grid.SetMaxCols(6);
    EXPECT_EQ(text(4, 3), "");
    EXPECT_EQ(text(6, 1), "");
    EXPECT_EQ(text(3, 2), "c2");
    EXPECT_EQ(text(2, 3), huge);

    // Emptied and filled again, the grid reuses the room the big cell had.
    grid.SetMaxRows(0);
    grid.SetMaxRows(4000);
    auto filler = [](int c, int r) {
        return QStringLiteral("%1 row %2 of many rows, column %3").arg(c).arg(r).arg(c);
    };
    for (int r = 1; r <= 4000; ++r)
        for (int c = 1; c <= 6; ++c)
            grid.SetText(c, r, QLatin1StringView(filler(c, r).toLatin1()));
    for (int r = 1; r <= 4000; ++r)
        for (int c = 1; c <= 6; ++c)
            ASSERT_EQ(text(c, r), filler(c, r)) << c << "," << r;
}

// Sorting moves whole rows; a row written last and moved by a sort is still
// the one that takes the next cells written to it.
TEST_F(Grid, SortingAfterRewritesMovesWholeRowsAndLaterWritesFindTheirRow)
{
    grid.SetMaxRows(0);
    grid.SetMaxRows(4);
    const char* names[] = {"최", "kim", "박서연", "ahn"};
    for (int r = 1; r <= 4; ++r) {
        grid.SetText(1, r, names[r - 1]);
        grid.SetText(2, r, QString::number(r));
    }
    grid.SetText(1, 2, "Lee");          // rewritten: no longer where the fill put it
    grid.SetText(3, 4, "last written"); // row 4 is the last one written
    grid.sortRows(1, Qt::AscendingOrder);
    auto row = [&](int r) { return QStringList{text(1, r), text(2, r), text(3, r), text(4, r)}.join('|'); };
    EXPECT_EQ(row(1), "ahn|4|last written|");
    EXPECT_EQ(row(2), "Lee|2||");
    EXPECT_EQ(row(3), "박서연|3||");
    EXPECT_EQ(row(4), "최|1||");
    grid.SetText(5, 4, "끝");   // to the row that now stands where the last written one stood
    grid.SetText(4, 1, "more"); // to the row last written, moved to the top
    EXPECT_EQ(row(1), "ahn|4|last written|more");
    EXPECT_EQ(text(5, 4), "끝");
    EXPECT_EQ(row(2), "Lee|2||");
    grid.sortRows(2, Qt::DescendingOrder);
    EXPECT_EQ(row(1), "ahn|4|last written|more");
    EXPECT_EQ(row(4), "최|1||");
    EXPECT_EQ(text(5, 4), "끝");
}

// A fill of many rows fills many blocks of the store; emptied and filled again, the grid
// reuses them and shows only the new texts.
TEST_F(Grid, FillsOfManyRowsKeepEveryCell)
{
    grid.SetMaxCols(4);
    constexpr int Rows = 20000;
    auto cellText = [](int fill, int col, int row) -> QString {
        switch ((col + fill) % 4) {
        case 0:
            return QString::number(row * 7 + fill);
        case 1:
            return row % 3 ? QStringLiteral("한빛상사 %1").arg(row) : QString();
        case 2:
            return QString(row % 70, QLatin1Char('x'));
        default:
            return fill ? QStringLiteral("(주)ABC상사 본점") : QStringLiteral("café");
        }
    };
    for (int fill = 0; fill < 2; ++fill) {
        grid.SetMaxRows(0);
        grid.SetReDraw(false);
        grid.SetMaxRows(Rows);
        for (int r = 1; r <= Rows; ++r)
            for (int c = 1; c <= 4; ++c)
                if (fill == 0 || c != 2) // the second fill leaves column 2 empty
                    grid.SetText(c, r, cellText(fill, c, r));
        grid.SetReDraw(true);
        for (int r = 1; r <= Rows; ++r) {
            for (int c = 1; c <= 4; ++c) {
                const QString expected = fill == 1 && c == 2 ? QString() : cellText(fill, c, r);
                ASSERT_EQ(text(c, r), expected) << "fill " << fill << ", cell " << c << "," << r;
            }
        }
    }

    // Fewer columns while the row written last is still being filled (with one-byte texts, as
    // a fill from a result gives them), then another row.
    grid.SetMaxRows(0);
    grid.SetMaxRows(2);
    const char* numbers[] = {"11", "22", "33", "44"};
    for (int c = 1; c <= 4; ++c)
        grid.SetText(c, 1, QLatin1StringView(numbers[c - 1]));
    grid.SetMaxCols(3);
    grid.SetText(1, 2, "next row");
    grid.SetText(3, 1, "33 again");
    EXPECT_EQ(QStringList({text(1, 1), text(2, 1), text(3, 1), text(1, 2)}).join('|'),
              "11|22|33 again|next row");
}

// The store against a plain table through many writes, sorts and changes of shape.
TEST_F(Grid, CellsAgreeWithAPlainTableThroughManyChanges)
{
    constexpr int Cols = 6, Rows = 40;
    grid.SetMaxCols(Cols);
    grid.SetMaxRows(Rows);
    std::vector<std::vector<QString>> table(Rows + 1, std::vector<QString>(Cols + 1));
    const QString kinds[] = {"",
                             "x",
                             "abc def",
                             "ÿé",
                             "한글",
                             "mixed 한 text",
                             QString(150, QChar(u'w')),
                             QString(90, QChar(u'한'))};
    quint32 seed = 16;
    auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int cols = Cols, rows = Rows;
    for (int step = 0; step < 4000; ++step) {
        const quint32 op = next(100);
        if (op < 90) {
            const int c = 1 + int(next(quint32(cols))), r = 1 + int(next(quint32(rows)));
            const QString t = kinds[next(8)] + QString::number(next(3) ? step : 0);
            const QByteArray oneByte = t.toLatin1();
            if (next(2) && QString::fromLatin1(oneByte) == t) // as a fill from a result gives it
                grid.SetText(c, r, QLatin1StringView(oneByte));
            else
                grid.SetText(c, r, t);
            table[size_t(r)][size_t(c)] = t;
        } else if (op < 94) {
            // rows sorted by any column: the grid's order is taken, every row must be one of the table's
            grid.sortRows(1 + int(next(quint32(cols))), next(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
            std::vector<std::vector<QString>> sorted(table.size(), std::vector<QString>(Cols + 1));
            std::vector<bool> used(table.size());
            for (int r = 1; r <= rows; ++r) {
                for (int c = 1; c <= cols; ++c)
                    sorted[size_t(r)][size_t(c)] = text(c, r);
                int found = 0;
                for (int k = 1; k <= rows && !found; ++k)
                    if (!used[size_t(k)] && table[size_t(k)] == sorted[size_t(r)])
                        found = k;
                ASSERT_NE(found, 0) << "row " << r << " after a sort at step " << step;
                used[size_t(found)] = true;
            }
            table.swap(sorted);
        } else if (op < 97) {
            cols = 2 + int(next(Cols - 1));
            grid.SetMaxCols(cols);
            for (auto& row : table)
                for (int c = cols + 1; c <= Cols; ++c)
                    row[size_t(c)].clear();
        } else {
            rows = 1 + int(next(Rows));
            grid.SetMaxRows(rows);
            for (int r = rows + 1; r <= Rows; ++r)
                for (auto& cell : table[size_t(r)])
                    cell.clear();
        }
        if (step % 50 != 0 && step != 3999)
            continue;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) {
                ASSERT_EQ(text(c, r), table[size_t(r)][size_t(c)]) << c << "," << r << " at step " << step;
            }
        }
    }
}

struct NumberCase
{
    const char* text;
    int decPlaces;
    bool separators;
    const char* shown;
    bool hasValue;
};

TEST_F(Grid, RewrittenCellsKeepTheirLatestTextThroughCompaction)
{
    // Texts share one buffer; rewriting a cell often enough compacts it, and every cell keeps its text.
    grid.SetText(1, 1, "first");
    grid.SetText(2, 4, "김철수");
    const QString longText(1000, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i)
        grid.SetText(3, 2, longText + QString::number(i));
    EXPECT_EQ(text(1, 1), "first");
    EXPECT_EQ(text(2, 4), "김철수");
    EXPECT_EQ(text(3, 2), longText + "2999");
    grid.SetMaxRows(0);
    grid.SetMaxRows(2);
    EXPECT_EQ(text(1, 1), "");
}

TEST_F(Grid, NumberCellsFormatTheirValuesWithinTheirLimits)
{
    const NumberCase cases[] = {
        {"1234567", 0, true, "1,234,567", true},
        {"1234567", 0, false, "1234567", true},
        {"-1234.5", 2, true, "-1,234.50", true},
        {"12.5", 0, true, "13", true},
        {"-0.2", 0, true, "0", true},
        {" 42 ", 0, true, "42", true},
        {"999999999999", 0, true, "999,999,999,999", true},
        {"-999999999999", 0, true, "-999,999,999,999", true},
        {"1000000000000", 0, true, "", false}, // above the limit
        {"-1000000000000", 0, true, "", false},
        {"abc", 0, true, "", false},
        {"", 0, true, "", false},
    };
    grid.SetCol(2);
    grid.SetRow(-1);
    grid.SetCellType(SpreadGrid::CellTypeNumber);
    grid.SetTypeNumberMax(999999999999);
    grid.SetTypeNumberMin(-999999999999);
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        grid.SetTypeNumberDecPlaces(c.decPlaces);
        grid.SetTypeNumberShowSep(c.separators);
        grid.SetText(2, 1, c.text);
        EXPECT_EQ(shown(2, 1), c.shown);
        QString value;
        EXPECT_EQ(grid.GetText(2, 1, value), c.hasValue);
        if (c.hasValue) {
            EXPECT_EQ(value, c.text) << "GetText answers the value as it was set";
        }
    }
    // The column's other rows are number cells too; other columns are not.
    grid.SetText(2, 4, "1000");
    EXPECT_EQ(shown(2, 4), "1,000");
    grid.SetText(3, 4, "1000");
    EXPECT_EQ(shown(3, 4), "1000");
}

TEST_F(Grid, NegativeNumbersTurnRedOnlyWhenAsked)
{
    grid.SetCol(2);
    grid.SetRow(-1);
    grid.SetCellType(SpreadGrid::CellTypeNumber);
    grid.SetText(2, 1, "-3");
    grid.SetText(2, 2, "3");
    EXPECT_FALSE(data(2, 1, Qt::ForegroundRole).isValid());
    grid.SetTypeNegRed(true);
    EXPECT_EQ(colorOf(data(2, 1, Qt::ForegroundRole)), QColor(255, 0, 0));
    EXPECT_FALSE(data(2, 2, Qt::ForegroundRole).isValid());
}

TEST_F(Grid, AlignmentFollowsCellTypeUnlessSet)
{
    const auto align = [&](int col) { return Qt::Alignment(data(col, 1, Qt::TextAlignmentRole).toInt()); };
    grid.SetCol(2);
    grid.SetRow(-1);
    grid.SetCellType(SpreadGrid::CellTypeNumber);
    EXPECT_EQ(align(1), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(align(2), Qt::AlignRight | Qt::AlignTop);
    grid.SetTypeHAlign(2);
    grid.SetTypeVAlign(2);
    EXPECT_EQ(align(2), Qt::AlignCenter);
}

TEST_F(Grid, TextColourOfACellAndTheLatestSettingWins)
{
    grid.SetCol(3);
    grid.SetRow(2);
    grid.SetForeColor(Red);
    EXPECT_EQ(grid.ForeColor(), Red);
    EXPECT_EQ(colorOf(data(3, 2, Qt::ForegroundRole)), QColor(255, 0, 0));
    EXPECT_FALSE(data(3, 1, Qt::ForegroundRole).isValid());

    grid.SetRow(-1); // the whole column, set later, covers the cell too
    grid.SetForeColor(Blue);
    EXPECT_EQ(colorOf(data(3, 2, Qt::ForegroundRole)), QColor(0, 0, 255));
    grid.SetRow(2);
    grid.SetForeColor(Red);
    EXPECT_EQ(colorOf(data(3, 2, Qt::ForegroundRole)), QColor(255, 0, 0));
    EXPECT_EQ(colorOf(data(3, 3, Qt::ForegroundRole)), QColor(0, 0, 255));

    // Emptying the grid takes every cell's colour with it; the column keeps its own.
    grid.SetMaxRows(0);
    grid.SetMaxRows(4);
    EXPECT_EQ(colorOf(data(3, 2, Qt::ForegroundRole)), QColor(0, 0, 255));
}

TEST_F(Grid, OddAndEvenRowsGetTheirColours)
{
    grid.SetOddEvenRowColor(0xffffff, 0x000000, 0xfbf9f3, 0x000000);
    EXPECT_EQ(colorOf(data(1, 1, Qt::BackgroundRole)), QColor(255, 255, 255));
    EXPECT_EQ(colorOf(data(1, 2, Qt::BackgroundRole)), QColor(243, 249, 251));
    EXPECT_EQ(colorOf(data(1, 2, Qt::ForegroundRole)), QColor(0, 0, 0));
}

TEST_F(Grid, LockAndFontSizeCoverTheirRange)
{
    grid.SetCol(-1);
    grid.SetRow(-1);
    grid.SetLock(true);
    EXPECT_FALSE(grid.model()->flags(cell(4, 3)) & Qt::ItemIsEditable);
    grid.SetCol(2);
    grid.SetRow(3);
    grid.SetLock(false);
    EXPECT_TRUE(grid.model()->flags(cell(2, 3)) & Qt::ItemIsEditable);

    grid.SetCol(-1);
    grid.SetRow(-1);
    grid.SetFontSize(11);
    EXPECT_EQ(data(5, 4, Qt::FontRole).value<QFont>().pointSizeF(), 11.0);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().pointSizeF(),
              grid.font().pointSizeF())
        << "the header row is addressed on its own, and keeps the grid's font";
    grid.SetRow(0);
    grid.SetFontSize(12);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().pointSizeF(), 12.0);
    EXPECT_EQ(grid.FontSize(), 12.0);
}

TEST_F(Grid, WithRedrawOffAFillEmitsNothingUntilRedrawComesBack)
{
    QAbstractItemModel* model = grid.model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
    const auto total = [&] {
        return changed.count() + inserted.count() + removed.count() + reset.count() + headers.count();
    };

    grid.SetMaxRows(0);
    grid.SetReDraw(false);
    const int before = total();
    grid.SetMaxRows(1000);
    for (int r = 1; r <= 1000; ++r) {
        for (int c = 1; c <= 5; ++c)
            grid.SetText(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
        grid.SetCol(3);
        grid.SetRow(r);
        grid.SetForeColor(Red);
    }
    EXPECT_EQ(total(), before);
    EXPECT_EQ(model->rowCount(), 0) << "views keep the shape they were told";
    EXPECT_EQ(grid.MaxRows(), 1000);
    QString value;
    EXPECT_TRUE(grid.GetText(5, 1000, value));
    EXPECT_EQ(value, "r1000c5");

    grid.SetReDraw(true);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_LE(changed.count(), 1);
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_EQ(shown(2, 999), "r999c2");
    EXPECT_EQ(colorOf(data(3, 500, Qt::ForegroundRole)), QColor(255, 0, 0));
}

TEST_F(Grid, ActiveCellAndTopRowSetWhileRedrawIsOffApplyWhenItComesBack)
{
    grid.resize(300, 200);
    grid.SetReDraw(false);
    grid.SetMaxRows(200);
    grid.SetActiveCell(2, 200);
    grid.SetTopRow(150);
    EXPECT_EQ(grid.ActiveCol(), 2);
    EXPECT_EQ(grid.ActiveRow(), 200);
    grid.SetReDraw(true);
    EXPECT_EQ(grid.currentIndex(), cell(2, 200));
    EXPECT_EQ(grid.ActiveRow(), 200);
}

TEST_F(Grid, SearchRowAndSearchColFindTheFirstMatchInTheirRange)
{
    grid.SetText(1, 2, "Kim Minsu");
    grid.SetText(3, 2, "kim");
    grid.SetText(4, 2, "KIMCHI");
    grid.SetText(3, 4, "Kim");
    constexpr int Exact = 0;
    constexpr int Partial = SpreadGrid::SearchPartialMatch;

    EXPECT_EQ(grid.SearchRow(2, 0, 5, "kim", Partial), 1);
    EXPECT_EQ(grid.SearchRow(2, 1, 5, "kim", Partial), 3) << "strictly after the start column";
    EXPECT_EQ(grid.SearchRow(2, 0, 5, "kim", Exact), 3) << "whole cell, any case";
    EXPECT_EQ(grid.SearchRow(2, 3, 5, "kim", Exact), -1);
    EXPECT_EQ(grid.SearchRow(2, 3, 3, "chi", Partial), -1) << "the last column limits the search";
    EXPECT_EQ(grid.SearchRow(2, 3, 4, "chi", Partial), 4) << "the last column is included";
    EXPECT_EQ(grid.SearchRow(2, 0, 5, "kim", Partial | SpreadGrid::SearchCaseSensitive), 3);
    EXPECT_EQ(grid.SearchRow(2, 0, 5, "", Partial), -1) << "an empty text matches nothing";
    EXPECT_EQ(grid.SearchRow(9, 0, 5, "kim", Partial), -1);

    EXPECT_EQ(grid.SearchCol(3, 0, 4, "KIM", Exact), 2);
    EXPECT_EQ(grid.SearchCol(3, 2, 4, "KIM", Exact), 4);
    EXPECT_EQ(grid.SearchCol(3, 2, 3, "KIM", Exact), -1);
    EXPECT_EQ(grid.SearchCol(0, 0, 4, "1", Partial), -1) << "row numbers are not searched";
}

TEST_F(Grid, HiddenRowsAndColumnsFollowRowAndCol)
{
    grid.SetRow(2);
    grid.SetRowHidden(true);
    grid.SetCol(4);
    grid.SetColHidden(true);
    EXPECT_TRUE(grid.isRowHidden(1));
    EXPECT_TRUE(grid.isColumnHidden(3));
    EXPECT_TRUE(grid.RowHidden());
    EXPECT_TRUE(grid.ColHidden());
    grid.SetRow(3);
    EXPECT_FALSE(grid.RowHidden());

    // Hidden rows go with the rows; columns stay hidden through a refill.
    grid.SetMaxRows(0);
    grid.SetMaxRows(4);
    EXPECT_FALSE(grid.isRowHidden(1));
    EXPECT_TRUE(grid.isColumnHidden(3));
    grid.SetRow(-1);
    grid.SetRowHidden(true);
    EXPECT_TRUE(grid.isRowHidden(0) && grid.isRowHidden(3));
    grid.SetRowHidden(false);
    EXPECT_FALSE(grid.isRowHidden(0) || grid.isRowHidden(3));
}

TEST_F(Grid, ColumnWidthsAreCharactersOfTheGridFont)
{
    const double zero = QFontMetricsF(grid.font()).horizontalAdvance(QLatin1Char('0'));
    // Besides its characters a column has room for the margins drawn on both sides of the text.
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    grid.SetColWidth(2, 8.58);
    EXPECT_EQ(grid.ColWidth(2), 8.58) << "a width reads back as it was set";
    EXPECT_EQ(grid.columnWidth(1), qRound(8.58 * zero) + margins);

    // A width the operator drags is measured in the same unit.
    grid.horizontalHeader()->resizeSection(2, qRound(10 * zero) + margins);
    EXPECT_NEAR(grid.ColWidth(3), 10.0, 1 / zero); // within a pixel

    grid.SetCol(2);
    grid.SetColHidden(true);
    EXPECT_EQ(grid.ColWidth(2), 8.58) << "hiding a column is no change of its width";
    grid.SetColHidden(false);
    EXPECT_EQ(grid.columnWidth(1), qRound(8.58 * zero) + margins);

    grid.SetMaxCols(6); // a reset of the views keeps the widths
    EXPECT_EQ(grid.columnWidth(1), qRound(8.58 * zero) + margins);
}

TEST_F(Grid, RowHeightsAreKeptPerRowAndForAll)
{
    grid.SetRowHeight(-1, 15);
    EXPECT_EQ(grid.RowHeight(-1), 15);
    EXPECT_EQ(grid.RowHeight(3), 15);
    EXPECT_EQ(grid.rowHeight(2), qRound(15 * grid.logicalDpiY() / 72.0));
    grid.SetRowHeight(0, 17);
    EXPECT_EQ(grid.RowHeight(0), 17);
    EXPECT_EQ(grid.horizontalHeader()->height(), qRound(17 * grid.logicalDpiY() / 72.0));
    grid.SetRowHeight(2, 30);
    EXPECT_EQ(grid.RowHeight(2), 30);
    EXPECT_EQ(grid.RowHeight(3), 15);
}

struct Refusal
{
    const char* what;
    std::function<void(SpreadGrid&)> act;
};

TEST_F(Grid, RefusesInvalidValuesWithError380)
{
    const Refusal cases[] = {
        {"OperationMode 6", [](SpreadGrid& g) { g.SetOperationMode(6); }},
        {"SelBackColor -1", [](SpreadGrid& g) { g.SetSelBackColor(-1); }},
        {"SelBackColor above 24 bits", [](SpreadGrid& g) { g.SetSelBackColor(0x1000000); }},
        {"TextTip 5", [](SpreadGrid& g) { g.SetTextTip(5); }},
        {"UserColAction 7", [](SpreadGrid& g) { g.SetUserColAction(7); }},
        {"SetRefStyle 3", [](SpreadGrid& g) { g.SetRefStyle(3); }},
        {"SetActionKey 3", [](SpreadGrid& g) { g.SetActionKey(3, false, false, 0); }},
        {"ColWidth -1", [](SpreadGrid& g) { g.SetColWidth(1, -1); }},
        {"ColWidth of column 9", [](SpreadGrid& g) { g.SetColWidth(9, 5); }},
        {"RowHeight 500", [](SpreadGrid& g) { g.SetRowHeight(-1, 500); }},
        {"FontSize 0", [](SpreadGrid& g) { g.SetFontSize(0); }},
        {"CellType 16", [](SpreadGrid& g) { g.SetCellType(16); }},
        {"MaxRows -1", [](SpreadGrid& g) { g.SetMaxRows(-1); }},
        {"Col -2", [](SpreadGrid& g) { g.SetCol(-2); }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act(grid);
            ADD_FAILURE() << "accepted";
        } catch (const ControlError& e) {
            EXPECT_EQ(e.number, 380);
            EXPECT_EQ(e.description, "Invalid property value");
        }
    }
    EXPECT_EQ(grid.OperationMode(), 0) << "a refused value changes nothing";
    EXPECT_EQ(grid.MaxRows(), 4);
}

TEST_F(Grid, IndexAnswersOnlyForAControlArrayMember)
{
    try {
        grid.Index();
        ADD_FAILURE() << "a lone grid answered an index";
    } catch (const ControlError& e) {
        EXPECT_EQ(e.number, 343);
    }
    grid.SetIndex(2);
    EXPECT_EQ(grid.Index(), 2);
}

} // namespace

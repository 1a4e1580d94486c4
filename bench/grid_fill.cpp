// Fills the grid stand-in offscreen the way the account search does (row
// count set once, 26 SetText per row with redraw off, redraw on, one paint)
// and prints the time against copying the same strings, and the peak RSS.
#include "spread/SpreadGrid.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Rows times Cols is 2,600,000 cells, and with Runs at 3 the median is the middle of three sorted
// times.
constexpr int Rows = 100000;
constexpr int Cols = 26;
constexpr int Runs = 3;

// Cell texts shaped like search results: ids, names, dates, small numbers, memos.
std::vector<QString> makeCells()
{
    std::vector<QString> cells;
    // Reserving every slot up front keeps push_back from reallocating while the vector is built;
    // cells are stored row by row, columns 1 to 26.
    cells.reserve(size_t(Rows) * Cols);
    for (int r = 0; r < Rows; ++r) {
        for (int c = 1; c <= Cols; ++c) {
            // Columns 1 to 6, 25 and 26 get their own shapes; any other column gets (r * c) %
            // 1000, so row 7, column 9 gives "63".
            switch (c) {
            case 1:
                cells.push_back(QString::number(100 + r % 40));
                break;
            case 2:
                cells.push_back(QStringLiteral("온결프로그램%1").arg(r % 40));
                break;
            case 3:
                cells.push_back(QStringLiteral("user%1").arg(r));
                break;
            case 4:
                cells.push_back(QStringLiteral("상사%1").arg(r % 977));
                break;
            case 5:
                // Month and day are zero-padded to two digits: r = 0 gives "24.01.01" and r = 39
                // gives "24.04.12".
                cells.push_back(QStringLiteral("24.%1.%2")
                                    .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + r % 28, 2, 10, QLatin1Char('0')));
                break;
            case 6:
                cells.push_back(QStringLiteral("2025-%1-15").arg(1 + r % 12, 2, 10, QLatin1Char('0')));
                break;
            case 25:
                // Two rows in three get an empty QString; rows 0, 3, 6 and so on get a memo.
                cells.push_back(r % 3 ? QString() : QStringLiteral("메모 %1").arg(r));
                break;
            case 26:
                // Rows 0, 10, 20 and so on get "0", and every other row gets "1".
                cells.push_back(QString::number(r % 10 ? 1 : 0));
                break;
            default:
                cells.push_back(QString::number((r * c) % 1000));
                break;
            }
        }
    }
    return cells;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The callers read ru_maxrss as kilobytes. It is a peak, so a later reading never shows less
    // than an earlier one.
    return usage.ru_maxrss;
}

// Takes its argument by value, so sorting leaves the caller's order intact and fill.front() is
// still the first run.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // This must happen before QApplication is constructed, and a platform the user has already set
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::vector<QString> cells = makeCells();
    qint64 utf8Bytes = 0;
    for (const QString& s : cells)
        utf8Bytes += s.toUtf8().size();
    // Taken before the grid exists, so it is the baseline due to the input strings.
    const long inputRssKb = peakRssKb();

    SpreadGrid grid;
    grid.resize(1200, 800);
    grid.SetMaxCols(Cols);
    grid.SetColsFrozen(4);
    for (int col : {7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 23, 24}) {
        grid.SetCol(col);
        grid.SetRow(-1);
        grid.SetCellType(SpreadGrid::CellTypeNumber);
        grid.SetTypeNumberDecPlaces(0);
        grid.SetTypeNumberShowSep(true);
        grid.SetTypeNegRed(true);
    }
    // Showing the grid and processing events before timing keeps the first show out of the
    // measured runs.
    grid.show();
    QApplication::processEvents();

    std::vector<double> shape, text, publish, fill, paint;
    QElapsedTimer timer;
    for (int run = 0; run < Runs; ++run) {
        timer.start();
        // Dropping to zero rows first means every run fills an empty grid rather than overwriting
        // the last run.
        grid.SetMaxRows(0);
        grid.SetReDraw(false);
        grid.SetMaxRows(Rows);
        const qint64 shaped = timer.nsecsElapsed();
        // The pointer walks the cells in the order makeCells wrote them, so row r, column c is at
        // index (r - 1) * 26 + c - 1.
        const QString* cell = cells.data();
        for (int r = 1; r <= Rows; ++r) {
            for (int c = 1; c <= Cols; ++c)
                grid.SetText(c, r, *cell++);
            // Colours column 3 of 10,000 rows in all, mixed in with the SetText calls.
            if (r % 10 == 0) { // a blocked account
                grid.SetCol(3);
                grid.SetRow(r);
                grid.SetForeColor(0x0000ff);
            }
        }
        const qint64 written = timer.nsecsElapsed();
        grid.SetReDraw(true);
        grid.SetActiveCell(2, Rows);
        // The timer keeps running through the run, so shaped, written and published are
        // cumulative; their differences give each phase and published is the whole fill.
        const qint64 published = timer.nsecsElapsed();
        shape.push_back(shaped / 1e6);
        text.push_back((written - shaped) / 1e6);
        publish.push_back((published - written) / 1e6);
        fill.push_back(published / 1e6);

        timer.start();
        // repaint() paints before it returns, so the timer covers the paint itself.
        grid.viewport()->repaint();
        paint.push_back(timer.nsecsElapsed() / 1e6);
    }
    const long rssAfterFill = peakRssKb();

    // What the fill is measured against: the same strings copied into a vector.
    std::vector<double> shared, deep;
    for (int run = 0; run < Runs; ++run) {
        // The copy vector is allocated before timing, so only the assignments are measured.
        std::vector<QString> copy(cells.size());
        timer.start();
        for (size_t i = 0; i < cells.size(); ++i)
            copy[i] = cells[i];
        shared.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        for (size_t i = 0; i < cells.size(); ++i)
            copy[i] = QString(cells[i].constData(), cells[i].size());
        deep.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("grid fill: %d rows x %d columns (%d cells, %.1f MB as UTF-8 text), median of %d runs\n",
                Rows, Cols, Rows * Cols, utf8Bytes / 1e6, Runs);
    // The first run is reported apart because later runs reuse memory freed by the earlier ones.
    std::printf("first fill (fresh memory):      %8.1f ms\n", fill.front());
    std::printf("fill, redraw off to redraw on:  %8.1f ms\n", median(fill));
    std::printf("  row count 0, redraw off, row count n: %6.1f ms\n", median(shape));
    std::printf("  SetText of every cell, some colours:  %6.1f ms\n", median(text));
    std::printf("  redraw on, active cell:               %6.1f ms\n", median(publish));
    std::printf("first paint:                    %8.1f ms\n", median(paint));
    std::printf("copying the strings (shared):   %8.1f ms\n", median(shared));
    std::printf("copying the strings (deep):     %8.1f ms\n", median(deep));
    std::printf("peak RSS after the fills:       %8.1f MB (the input strings alone: %.1f MB)\n",
                rssAfterFill / 1024.0, inputRssKb / 1024.0);
    return 0;
}

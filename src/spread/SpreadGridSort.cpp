// Sorting the rows by a column, from a click on its header.
#include "SpreadGrid.h"

#include "SpreadGridModel.h"

#include <QHeaderView>

// ---- Sorting ---------------------------------------------------------------------------------

void SpreadGrid::onHeaderClicked(int section)
{
    // Only when the user column action is 1 does a header click sort; with any other value the
    // click leaves the rows as they are.
    if (m_userColAction != 1)
        return;
    // Header sections count from 0 and grid columns from 1, because column 0 is the row-number
    // column.
    const int col = section + 1;
    // A second click on the column last sorted ascending sorts it descending; a click on any other
    // column, or after a descending sort, sorts ascending.
    const bool descending = m_sortCol == col && m_sortOrder == Qt::AscendingOrder;
    sortRows(col, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void SpreadGrid::sortRows(int col, Qt::SortOrder order)
{
    if (col < 1 || col > MaxCols())
        return;
    // newRowOf maps each old data row to its new place, so the hidden rows and row heights, which
    // are kept by row number, can follow their rows.
    const std::vector<int> newRowOf = m_model->sortRows(col, order);
    std::set<int> hidden;
    for (int r : m_hiddenRows)
        hidden.insert(newRowOf[size_t(r)]);
    m_hiddenRows.swap(hidden);
    // The heights are moved out first so the rebuilt map never mixes old and new row numbers.
    const std::map<int, double> oldHeights = std::move(m_rowHeights);
    m_rowHeights.clear();
    for (const auto& [row, height] : oldHeights)
        m_rowHeights[newRowOf[size_t(row)]] = height;
    m_sortCol = col;
    m_sortOrder = order;
    for (QTableView* view : {static_cast<QTableView*>(this), m_frozen}) {
        if (!view)
            continue;
        view->horizontalHeader()->setSortIndicatorShown(m_userColAction == 1);
        view->horizontalHeader()->setSortIndicator(col - 1, order);
    }
    // With redraw off, the views take the new rows and sizes when redraw comes back on.
    if (m_redraw) {
        syncHiddenRows();
        if (!m_rowHeights.empty())
            applyAllSizes();
    }
}

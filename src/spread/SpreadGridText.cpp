// The cells' text: reading, writing and searching it.
#include "SpreadGrid.h"

#include "SpreadGridModel.h"

// ---- Text ------------------------------------------------------------------------------

void SpreadGrid::SetText(int col, int row, QAnyStringView text)
{
    m_model->setText(col, row, text);
    // Cell (0,0) is the label of the corner button, which the model's views do not draw, so the
    // button is refreshed by hand.
    if (col == 0 && row == 0)
        updateCorner();
}

bool SpreadGrid::GetText(int col, int row, QString& value) const
{
    // Clearing first means every false answer leaves value empty.
    value.clear();
    if (col < 0 || row < 0 || col > MaxCols() || row > MaxRows())
        return false;
    // A number cell whose text is not a number within its limits counts as having no text.
    if (isNumberCell(col, row) && !m_model->numberValue(col, row))
        return false;
    value = m_model->text(col, row);
    return true;
}

bool SpreadGrid::isNumberCell(int col, int row) const
{
    return m_model->isCell(col, row) && int(m_model->prop(col, row, SpreadModel::CellType)) == CellTypeNumber;
}

QString SpreadGrid::spreadsheetText(const QString& text)
{
    // A spreadsheet takes text starting with any of these characters as a formula; a leading
    // apostrophe keeps it as text, so "=1+2" becomes "'=1+2".
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !formulaStarts.contains(text.front()))
        return text;
    return QLatin1Char('\'') + text;
}

namespace {
bool cellMatches(QAnyStringView cell, const QString& text, int flags)
{
    const Qt::CaseSensitivity cs =
        flags & SpreadGrid::SearchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (flags & SpreadGrid::SearchPartialMatch)
        return cell.visit([&](auto view) {
            // A view of the stored text that can search for a QStringView does so in place; any
            // other kind is copied to a QString first.
            if constexpr (requires { view.contains(QStringView(text), cs); })
                return view.contains(QStringView(text), cs);
            else
                return view.toString().contains(text, cs);
        });
    // Without partial matching the whole cell must equal the text.
    return QAnyStringView::compare(cell, text, cs) == 0;
}
} // namespace

int SpreadGrid::SearchRow(int row, int colAfter, int lastCol, const QString& text, int flags) const
{
    if (row < 1 || row > MaxRows() || text.isEmpty())
        return -1;
    // A negative last column searches to the end of the row; a larger one is cut to the sheet's
    // width.
    const int last = lastCol < 0 ? MaxCols() : std::min(lastCol, MaxCols());
    // The search starts after colAfter but never before column 1, so colAfter 0 and -1 both start
    // at column 1 and the row-number column is never searched.
    for (int c = std::max(colAfter + 1, 1); c <= last; ++c)
        if (cellMatches(m_model->cellText(c, row), text, flags))
            return c;
    return -1;
}

int SpreadGrid::SearchCol(int col, int rowAfter, int lastRow, const QString& text, int flags) const
{
    if (col < 1 || col > MaxCols() || text.isEmpty())
        return -1;
    const int last = lastRow < 0 ? MaxRows() : std::min(lastRow, MaxRows());
    for (int r = std::max(rowAfter + 1, 1); r <= last; ++r)
        if (cellMatches(m_model->cellText(col, r), text, flags))
            return r;
    return -1;
}

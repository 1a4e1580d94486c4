// Keyboard and selection: the active cell, key strokes and their actions, and
// the selection copied to the clipboard.
#include "SpreadGrid.h"

#include "forms/KeyCodes.h"
#include "SpreadGridModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace {

// Quotes a field only when it holds a tab, a line break or a double quote, doubling inner quotes,
// so a tab-separated paste keeps it as one field; e.g. a"b becomes "a""b".
QString clipboardField(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// ---- The active cell -----------------------------------------------------------

int SpreadGrid::ActiveCol() const
{
    // A cell set while redraw is off is reported here before the view's current index catches up.
    if (m_pendingActiveRow > 0)
        return m_pendingActiveCol;
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() + 1 : 0;
}

int SpreadGrid::ActiveRow() const
{
    if (m_pendingActiveRow > 0)
        return m_pendingActiveRow;
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void SpreadGrid::SetActiveCell(int col, int row)
{
    // Cells outside the grid's maximum size are ignored without error.
    if (col < 1 || row < 1 || col > MaxCols() || row > MaxRows())
        return;
    // With redraw off the position is only remembered, and ActiveCol and ActiveRow report it from
    // then on.
    if (!m_redraw) {
        m_pendingActiveCol = col;
        m_pendingActiveRow = row;
        return;
    }
    const QModelIndex index = m_model->index(row - 1, col - 1);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // With row selection, the whole row is selected along with the current cell.
    if (selectionBehavior() == SelectRows)
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(index, flags);
    scrollTo(index);
}

void SpreadGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!current.isValid())
        return;
    // LeaveCell gets 0, 0 as the old cell when there was none.
    const int col = previous.isValid() ? previous.column() + 1 : 0;
    const int row = previous.isValid() ? previous.row() + 1 : 0;
    emit LeaveCell(col, row, current.column() + 1, current.row() + 1);
}

QString SpreadGrid::selectionText() const
{
    // Copies the box spanned by the visible selected rows and columns; cells inside it that are
    // neither selected nor current become empty fields. With nothing selected, the current cell
    // alone is copied.
    QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty() && currentIndex().isValid())
        selected << currentIndex();
    std::set<int> rows;
    std::set<int> cols;
    for (const QModelIndex& index : selected) {
        if (isRowHidden(index.row()) || isColumnHidden(index.column()))
            continue;
        rows.insert(index.row());
        cols.insert(index.column());
    }
    QStringList lines;
    for (int r : rows) {
        QStringList fields;
        for (int c : cols) {
            const QModelIndex index = m_model->index(r, c);
            if (!selectionModel()->isSelected(index) && index != currentIndex()) {
                fields << QString();
                continue;
            }
            const QString text = m_model->displayText(c + 1, r + 1);
            // Number cells keep their displayed text, while other cells go through spreadsheetText
            // first.
            fields << clipboardField(isNumberCell(c + 1, r + 1) ? text : spreadsheetText(text));
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- Events -------------------------------------------------------------------------------------

void SpreadGrid::keyPressEvent(QKeyEvent* event)
{
    const KeyCodes::KeyStroke stroke = KeyCodes::fromEvent(*event);
    if (stroke.keyCode != 0) {
        int keyCode = stroke.keyCode;
        emit KeyDown(keyCode, stroke.shift);
        // The key code is checked again after KeyDown, and a code of 0 at that point consumes the
        // key.
        if (keyCode == 0) {
            event->accept();
            return;
        }
        // Only Shift and Ctrl count when matching the action key; other modifiers are masked off.
        const int shift = stroke.shift & (KeyCodes::ShiftMask | KeyCodes::CtrlMask);
        // The first action key clears the current cell, but only if the cell is editable; the key
        // is consumed either way.
        if (m_actionKeys[0] != 0 && keyCode == m_actionKeys[0] && shift == m_actionShift[0]) {
            const QModelIndex current = currentIndex();
            if (current.isValid() && (m_model->flags(current) & Qt::ItemIsEditable))
                SetText(current.column() + 1, current.row() + 1, QString());
            event->accept();
            return;
        }
    }
    // Copy is handled before the base class, so the clipboard gets the grid's tab-separated text.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectionText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

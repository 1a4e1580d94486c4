/*
 * A spreadsheet-style grid control built on a table view over a SpreadModel, counting columns and
 * rows from 1, where 0 is the header and -1 means all. A cell property is set by choosing the cell
 * with SetCol and SetRow and then calling a setter, which writes to the model; values out of range
 * throw ControlError. The grid keeps widths, heights, hidden rows and columns and sort state
 * itself and re-applies them to the views after any change of shape. With redraw off, model
 * changes are held back and the active cell and top row wait as pending values. Frozen columns are
 * a second table view over the same model and selection, laid over the viewport's left edge.
 */
#include "SpreadGrid.h"

#include "KeyCodes.h"
#include "SpreadGridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <cmath>

namespace {

// Common check of the property setters: a value outside min..max, both ends included, throws and
// is never clamped.
void requireRange(int value, int min, int max)
{
    if (value < min || value > max)
        throw ControlError::invalidPropertyValue();
}

void requireColor(int rgb)
{
    // Colours are 24-bit RGB values, 0 to 0xffffff.
    requireRange(rgb, 0, 0xffffff);
}

// Selected cells keep their own text colour, so a red user ID stays red on the
// selection colour.
class SpreadDelegate : public QStyledItemDelegate
{
  public:
    explicit SpreadDelegate(SpreadGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  protected:
    // Only selected cells change: their highlighted text takes the cell's own foreground, or the
    // normal text colour when it has none, in place of the style's selection text colour.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected))
            return;
        const QVariant fore = index.data(Qt::ForegroundRole);
        option->palette.setColor(QPalette::HighlightedText, fore.isValid()
                                                                ? fore.value<QBrush>().color()
                                                                : option->palette.color(QPalette::Text));
    }

    // Replace mode selects the whole text, so typing overwrites it; otherwise the caret goes to
    // the end with nothing selected.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (m_grid->EditModeReplace())
                line->selectAll();
            else
                line->end(false);
        }
    }

  private:
    SpreadGrid* m_grid;
};

// Quotes a field of the tab-separated clipboard text only when it holds a tab, a line break or a
// quote, doubling inner quotes. Example: a"b becomes "a""b".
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

SpreadGrid::SpreadGrid(QWidget* parent) : QTableView(parent), m_model(new SpreadModel(this))
{
    // Slot 0 is the row header column; -1 means no width of its own, so the default applies.
    m_colWidths.assign(1, -1);
    // The model gets the grid's font as the base for cells that set their own font size.
    m_model->setBaseFont(font());
    setModel(m_model);
    setItemDelegate(new SpreadDelegate(this));
    setWordWrap(false);
    // Tab is left for moving between the window's controls.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);

    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // Watched so the mouse release that ends a column border drag can be caught in eventFilter.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->setMinimumSectionSize(1);
    // Rows cannot be resized by dragging; their heights come only from SetRowHeight.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(defaultRowPixels());
    verticalHeader()->setHighlightSections(false);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &SpreadGrid::onSectionResized);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SpreadGrid::onHeaderClicked);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &SpreadGrid::onCurrentChanged);
    if (QAbstractButton* corner = cornerButton())
        corner->installEventFilter(this);
    applySelectionMode();
}

SpreadGrid::~SpreadGrid() = default;

int SpreadGrid::Index() const
{
    // -1 is the unset value; reading it throws.
    if (m_index < 0)
        throw ControlError::notAnArray();
    return m_index;
}

void SpreadGrid::SetIndex(int index)
{
    // Any negative index clears it.
    m_index = index < 0 ? -1 : index;
}

// As the control's SetFocus does, a grid on a window that is not active
// activates that window (a box that has just closed may have left none active).
void SpreadGrid::SetFocus()
{
    if (isVisible() && window() != QApplication::activeWindow())
        window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// ---- Shape ---------------------------------------------------------------

int SpreadGrid::MaxCols() const
{
    return m_model->cols();
}

void SpreadGrid::SetMaxCols(int cols)
{
    // A value above 0xffffff throws.
    requireRange(cols, 0, 0xffffff);
    m_model->setCols(cols);
    // One slot per column plus slot 0; new columns start with no width of their own.
    m_colWidths.resize(size_t(cols) + 1, -1);
    // Hidden marks past the new last column are dropped; upper_bound keeps the mark on the last
    // column itself.
    m_hiddenCols.erase(m_hiddenCols.upper_bound(cols), m_hiddenCols.end());
    afterShapeChange();
}

int SpreadGrid::MaxRows() const
{
    return m_model->rows();
}

void SpreadGrid::SetMaxRows(int rows)
{
    requireRange(rows, 0, 0x7fffffff);
    m_model->setRows(rows);
    m_hiddenRows.erase(m_hiddenRows.upper_bound(rows), m_hiddenRows.end());
    // Own heights of removed rows are dropped the same way.
    m_rowHeights.erase(m_rowHeights.upper_bound(rows), m_rowHeights.end());
    // A pending active cell past the new last row is forgotten.
    if (m_pendingActiveRow > rows)
        m_pendingActiveCol = m_pendingActiveRow = 0;
    // An emptied grid is filled anew: the old order means nothing for the new rows.
    if (rows == 0)
        clearSortIndicator();
    afterShapeChange();
}

void SpreadGrid::clearSortIndicator()
{
    m_sortCol = 0;
    m_sortOrder = Qt::AscendingOrder;
    // The frozen view has its own header, which must match; it may not exist yet.
    for (QTableView* view : {static_cast<QTableView*>(this), m_frozen}) {
        if (!view)
            continue;
        view->horizontalHeader()->setSortIndicatorShown(false);
        // Section -1 puts the indicator on no column.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

// After a change of shape the views may have been reset: they get back what
// the grid keeps (widths, hidden rows and columns, frozen columns).
void SpreadGrid::afterShapeChange()
{
    // With redraw off this waits; SetReDraw(true) calls it again.
    if (!m_redraw)
        return;
    applyAllSizes();
    // Rows and columns are hidden again because a model reset shows them all.
    syncHiddenRows();
    for (int c = 1; c <= MaxCols(); ++c)
        applyColumnHidden(c);
    updateFrozenView();
}

void SpreadGrid::SetCol(int col)
{
    // -1 chooses all columns for the cell properties; the upper end is not checked against MaxCols
    // here.
    requireRange(col, -1, 0x7fffffff);
    m_col = col;
}

void SpreadGrid::SetRow(int row)
{
    requireRange(row, -1, 0x7fffffff);
    m_row = row;
}

// ---- Cell properties -------------------------------------------------------

bool SpreadGrid::Lock() const
{
    return m_model->prop(m_col, m_row, SpreadModel::Lock) != 0;
}

void SpreadGrid::SetLock(bool locked)
{
    m_model->setProp(m_col, m_row, SpreadModel::Lock, locked ? 1 : 0);
}

int SpreadGrid::ForeColor() const
{
    const int rgb = int(m_model->prop(m_col, m_row, SpreadModel::ForeColor));
    // A negative stored colour means unset.
    return rgb < 0 ? 0 : rgb; // unset: the default black
}

void SpreadGrid::SetForeColor(int rgb)
{
    requireColor(rgb);
    m_model->setProp(m_col, m_row, SpreadModel::ForeColor, rgb);
}

int SpreadGrid::CellType() const
{
    return int(m_model->prop(m_col, m_row, SpreadModel::CellType));
}

void SpreadGrid::SetCellType(int type)
{
    requireRange(type, 0, 15);
    m_model->setProp(m_col, m_row, SpreadModel::CellType, type);
}

int SpreadGrid::TypeNumberDecPlaces() const
{
    return int(m_model->prop(m_col, m_row, SpreadModel::DecPlaces));
}

void SpreadGrid::SetTypeNumberDecPlaces(int places)
{
    requireRange(places, 0, 14);
    m_model->setProp(m_col, m_row, SpreadModel::DecPlaces, places);
}

bool SpreadGrid::TypeNumberShowSep() const
{
    return m_model->prop(m_col, m_row, SpreadModel::ShowSep) != 0;
}

void SpreadGrid::SetTypeNumberShowSep(bool show)
{
    m_model->setProp(m_col, m_row, SpreadModel::ShowSep, show ? 1 : 0);
}

double SpreadGrid::TypeNumberMax() const
{
    return m_model->prop(m_col, m_row, SpreadModel::NumMax);
}

void SpreadGrid::SetTypeNumberMax(double max)
{
    // NaN and infinities are refused.
    if (!std::isfinite(max))
        throw ControlError::invalidPropertyValue();
    m_model->setProp(m_col, m_row, SpreadModel::NumMax, max);
}

double SpreadGrid::TypeNumberMin() const
{
    return m_model->prop(m_col, m_row, SpreadModel::NumMin);
}

void SpreadGrid::SetTypeNumberMin(double min)
{
    if (!std::isfinite(min))
        throw ControlError::invalidPropertyValue();
    m_model->setProp(m_col, m_row, SpreadModel::NumMin, min);
}

int SpreadGrid::TypeHAlign() const
{
    const int align = int(m_model->prop(m_col, m_row, SpreadModel::HAlign));
    // A negative stored alignment means unset; number cells then read 1, all other cells 0.
    if (align >= 0)
        return align;
    return CellType() == CellTypeNumber ? 1 : 0;
}

void SpreadGrid::SetTypeHAlign(int align)
{
    requireRange(align, 0, 2);
    m_model->setProp(m_col, m_row, SpreadModel::HAlign, align);
}

int SpreadGrid::TypeVAlign() const
{
    return int(m_model->prop(m_col, m_row, SpreadModel::VAlign));
}

void SpreadGrid::SetTypeVAlign(int align)
{
    requireRange(align, 0, 2);
    m_model->setProp(m_col, m_row, SpreadModel::VAlign, align);
}

bool SpreadGrid::TypeNegRed() const
{
    return m_model->prop(m_col, m_row, SpreadModel::NegRed) != 0;
}

void SpreadGrid::SetTypeNegRed(bool red)
{
    m_model->setProp(m_col, m_row, SpreadModel::NegRed, red ? 1 : 0);
}

double SpreadGrid::FontSize() const
{
    const double size = m_model->prop(m_col, m_row, SpreadModel::FontSize);
    // An unset size, 0 or less, reads as the grid's own font size.
    return size > 0 ? size : font().pointSizeF();
}

void SpreadGrid::SetFontSize(double points)
{
    // Written as a negated test so NaN, for which every comparison is false, is refused too.
    if (!(points > 0 && points <= 1638))
        throw ControlError::invalidPropertyValue();
    m_model->setProp(m_col, m_row, SpreadModel::FontSize, points);
    // Row 0 or -1 may change the header's font, so the column header is repainted.
    if (m_row == 0 || m_row == -1)
        horizontalHeader()->viewport()->update();
}

bool SpreadGrid::RowHidden() const
{
    // With all rows chosen, true only when every row is hidden; an empty grid is not hidden.
    if (m_row == -1)
        return MaxRows() > 0 && int(m_hiddenRows.size()) == MaxRows();
    return m_hiddenRows.count(m_row) > 0;
}

void SpreadGrid::SetRowHidden(bool hidden)
{
    if (m_row == -1) {
        m_hiddenRows.clear();
        // Hiding all marks rows 1 to MaxRows, inserted at the end because they come in order;
        // showing all just empties the set.
        for (int r = 1; hidden && r <= MaxRows(); ++r)
            m_hiddenRows.insert(m_hiddenRows.end(), r);
    } else if (m_row >= 1 && m_row <= MaxRows()) {
        // A single row outside 1 to MaxRows is ignored.
        if (hidden)
            m_hiddenRows.insert(m_row);
        else
            m_hiddenRows.erase(m_row);
    }
    // With redraw off, the views catch up in afterShapeChange.
    if (m_redraw)
        syncHiddenRows();
}

void SpreadGrid::syncHiddenRows()
{
    const int rows = m_model->rowCount();
    // m_viewHiddenRows is what the views were last told. Rows hidden there and no longer wanted
    // are shown first, then every wanted row is hidden. Example: views hid {2,5}, now {5,7} is
    // wanted: row 2 shows again, 5 and 7 are hidden.
    for (int r : m_viewHiddenRows) {
        // Rows past the model's present count no longer exist in the views and are skipped.
        if (r <= rows && !m_hiddenRows.count(r)) {
            // Views count rows from 0, the grid from 1.
            setRowHidden(r - 1, false);
            if (m_frozen)
                m_frozen->setRowHidden(r - 1, false);
        }
    }
    for (int r : m_hiddenRows) {
        setRowHidden(r - 1, true);
        if (m_frozen)
            m_frozen->setRowHidden(r - 1, true);
    }
    m_viewHiddenRows = m_hiddenRows;
}

bool SpreadGrid::ColHidden() const
{
    // Column 0 is the row header; hiding it hides the row headers.
    if (m_col == 0)
        return !RowHeadersShow();
    if (m_col == -1)
        return MaxCols() > 0 && int(m_hiddenCols.size()) == MaxCols();
    return m_hiddenCols.count(m_col) > 0;
}

void SpreadGrid::SetColHidden(bool hidden)
{
    if (m_col == 0) {
        SetRowHeadersShow(!hidden);
        return;
    }
    // -1 covers every column; a column past MaxCols gives an empty range and changes nothing.
    const int first = m_col == -1 ? 1 : m_col;
    const int last = m_col == -1 ? MaxCols() : std::min(m_col, MaxCols());
    for (int c = first; c <= last; ++c) {
        if (hidden)
            m_hiddenCols.insert(c);
        else
            m_hiddenCols.erase(c);
        applyColumnHidden(c);
    }
    updateFrozenGeometry();
}

// ---- Sizes and scrolling -----------------------------------------------------

double SpreadGrid::charWidth() const
{
    // The width unit is the advance of the digit 0 in the grid's font, or 7 pixels when the font
    // gives none.
    const double w = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    return w > 0 ? w : 7.0;
}

// A column of n units shows n characters besides the margins the view draws
// on both sides of a cell's text.
int SpreadGrid::cellPadding() const
{
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

int SpreadGrid::unitsToPixels(double units) const
{
    // Example: with a 7-pixel 0 and a padding of 6, 10 units give 76 pixels.
    return int(std::lround(units * charWidth())) + cellPadding();
}

double SpreadGrid::pixelsToUnits(int pixels) const
{
    // The reverse, never below 0 units: with the same numbers, 76 pixels give 10 units back.
    return std::max(0, pixels - cellPadding()) / charWidth();
}

int SpreadGrid::pointsToPixels(double points) const
{
    // Points are 1/72 inch; at 96 dpi, 12 points are 16 pixels.
    return int(std::lround(points * logicalDpiY() / 72.0));
}

double SpreadGrid::pixelsToPoints(int pixels) const
{
    return pixels * 72.0 / logicalDpiY();
}

int SpreadGrid::defaultRowPixels() const
{
    // Without a default height, a row is the font's line height plus 4 pixels.
    return m_rowHeight >= 0 ? pointsToPixels(m_rowHeight) : QFontMetrics(font()).height() + 4;
}

double SpreadGrid::ColWidth(int col) const
{
    if (col == 0)
        return m_colWidths.empty() || m_colWidths[0] < 0 ? pixelsToUnits(verticalHeader()->width())
                                                         : m_colWidths[0];
    // A column out of range or without a width of its own reads the default width.
    if (col < 0 || col > MaxCols() || m_colWidths[size_t(col)] < 0)
        return m_defaultColWidth;
    return m_colWidths[size_t(col)];
}

void SpreadGrid::SetColWidth(int col, double width)
{
    // -1 sets the default width and clears every column's own width; 0 sets the row header width.
    requireRange(col, -1, MaxCols());
    // The width in pixels must also fit a widget.
    if (!std::isfinite(width) || width < 0 || unitsToPixels(width) > QWIDGETSIZE_MAX)
        throw ControlError::invalidPropertyValue();
    // Keeps slot 0 in place should the vector be empty.
    if (m_colWidths.empty())
        m_colWidths.resize(1, -1);
    if (col == -1) {
        m_defaultColWidth = width;
        std::fill(m_colWidths.begin() + 1, m_colWidths.end(), -1);
        for (int c = 1; c <= MaxCols(); ++c)
            applyColumnWidth(c);
    } else {
        m_colWidths[size_t(col)] = width;
        applyColumnWidth(col);
    }
    updateFrozenGeometry();
}

// Hiding a section resizes it: that is no width change of the operator's.
void SpreadGrid::applyColumnHidden(int col)
{
    const bool hidden = m_hiddenCols.count(col) > 0;
    // The flag makes onSectionResized ignore the resize that hiding causes.
    m_programmaticResize = true;
    setColumnHidden(col - 1, hidden);
    if (m_frozen)
        m_frozen->setColumnHidden(col - 1, hidden || col > m_colsFrozen);
    m_programmaticResize = false;
}

void SpreadGrid::applyColumnWidth(int col)
{
    if (col == 0) {
        // The row header gets a fixed width only once one is stored; until then it keeps its own
        // size.
        if (!m_colWidths.empty() && m_colWidths[0] >= 0)
            verticalHeader()->setFixedWidth(unitsToPixels(m_colWidths[0]));
        return;
    }
    const int pixels = unitsToPixels(ColWidth(col));
    m_programmaticResize = true;
    horizontalHeader()->resizeSection(col - 1, pixels);
    if (m_frozen)
        m_frozen->horizontalHeader()->resizeSection(col - 1, pixels);
    m_programmaticResize = false;
}

double SpreadGrid::RowHeight(int row) const
{
    if (row == 0)
        return m_headerHeight >= 0 ? m_headerHeight : pixelsToPoints(horizontalHeader()->sizeHint().height());
    const auto it = m_rowHeights.find(row);
    if (it != m_rowHeights.end())
        return it->second;
    return m_rowHeight >= 0 ? m_rowHeight : pixelsToPoints(defaultRowPixels());
}

void SpreadGrid::SetRowHeight(int row, double height)
{
    requireRange(row, -1, MaxRows());
    // Heights above 409 points are refused.
    if (!std::isfinite(height) || height < 0 || height > 409)
        throw ControlError::invalidPropertyValue();
    if (row == 0) {
        m_headerHeight = height;
    } else if (row == -1) {
        // -1 sets the default height and drops every row's own height.
        m_rowHeight = height;
        m_rowHeights.clear();
    } else {
        m_rowHeights[row] = height;
    }
    applyAllSizes();
}

// Everything the header views forget on a reset, from what the grid keeps.
void SpreadGrid::applyAllSizes()
{
    for (int c = 0; c <= MaxCols(); ++c)
        applyColumnWidth(c);
    const int rowPixels = defaultRowPixels();
    // Both views get the same heights, so their rows stay level.
    for (QTableView* view : {static_cast<QTableView*>(this), m_frozen}) {
        if (!view)
            continue;
        QHeaderView* rows = view->verticalHeader();
        rows->setDefaultSectionSize(rowPixels);
        const int count = rows->count();
        // Rows that had their own height last time but no longer do go back to the default height.
        for (int row : m_viewSizedRows)
            if (row <= count && !m_rowHeights.count(row))
                rows->resizeSection(row - 1, rowPixels);
        for (const auto& [row, height] : m_rowHeights)
            if (row <= count)
                rows->resizeSection(row - 1, pointsToPixels(height));
        // A stored header height is fixed; without one the header sizes itself.
        if (m_headerHeight >= 0)
            view->horizontalHeader()->setFixedHeight(pointsToPixels(m_headerHeight));
    }
    // Remembers which rows now have their own height, for the next pass.
    m_viewSizedRows.clear();
    for (const auto& entry : m_rowHeights)
        m_viewSizedRows.insert(entry.first);
    updateFrozenGeometry();
}

int SpreadGrid::TopRow() const
{
    // With redraw off, a pending top row is the answer, since the view has not scrolled yet.
    if (!m_redraw && m_pendingTopRow > 0)
        return m_pendingTopRow;
    // logicalIndexAt(0) is -1 when no row is at the top, which reads as 0.
    return verticalHeader()->logicalIndexAt(0) + 1;
}

void SpreadGrid::SetTopRow(int row)
{
    // Rows out of range are ignored.
    if (row < 1 || row > MaxRows())
        return;
    if (!m_redraw) {
        m_pendingTopRow = row;
        return;
    }
    // Geometries first, so the scroll bar's range covers the current section positions.
    updateGeometries();
    // The scroll position is in pixels, so the row's top edge goes to the top of the view.
    verticalScrollBar()->setValue(verticalHeader()->sectionPosition(row - 1));
}

void SpreadGrid::SetReDraw(bool on)
{
    // A call that changes nothing returns at once, so one SetReDraw(true) ends any number of
    // SetReDraw(false).
    if (on == m_redraw)
        return;
    m_redraw = on;
    if (!on) {
        // Model changes are held back and painting stops until redraw is on again.
        m_model->setQuiet(true);
        setUpdatesEnabled(false);
        return;
    }
    m_model->setQuiet(false);
    // Held-back changes reach the views before sizes, hidden rows and frozen columns are restored
    // on them.
    m_model->publish();
    afterShapeChange();
    // The pending cell goes first and the pending top row last, so the top row decides the scroll
    // position.
    if (m_pendingActiveRow > 0)
        SetActiveCell(m_pendingActiveCol, m_pendingActiveRow);
    m_pendingActiveCol = m_pendingActiveRow = 0;
    if (m_pendingTopRow > 0)
        SetTopRow(m_pendingTopRow);
    m_pendingTopRow = 0;
    updateCorner();
    setUpdatesEnabled(true);
}

bool SpreadGrid::RowHeadersShow() const
{
    return !verticalHeader()->isHidden();
}

void SpreadGrid::SetRowHeadersShow(bool show)
{
    verticalHeader()->setVisible(show);
    updateFrozenGeometry();
}

// ---- The active cell -----------------------------------------------------------

int SpreadGrid::ActiveCol() const
{
    // While a pending active cell waits for redraw, it is the answer.
    if (m_pendingActiveRow > 0)
        return m_pendingActiveCol;
    const QModelIndex current = currentIndex();
    // 0 when no cell is current.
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
    // Cells out of range are ignored; the headers, row or column 0, cannot be active.
    if (col < 1 || row < 1 || col > MaxCols() || row > MaxRows())
        return;
    if (!m_redraw) {
        m_pendingActiveCol = col;
        m_pendingActiveRow = row;
        return;
    }
    const QModelIndex index = m_model->index(row - 1, col - 1);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // In row mode the whole row is selected with the cell.
    if (selectionBehavior() == SelectRows)
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(index, flags);
    scrollTo(index);
}

void SpreadGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A current index cleared to none emits nothing.
    if (!current.isValid())
        return;
    // The previous cell is 0,0 when there was none; LeaveCell gets the old column and row, then
    // the new ones, counted from 1.
    const int col = previous.isValid() ? previous.column() + 1 : 0;
    const int row = previous.isValid() ? previous.row() + 1 : 0;
    emit LeaveCell(col, row, current.column() + 1, current.row() + 1);
}

// ---- Look and behaviour ----------------------------------------------------------

void SpreadGrid::SetAppearanceStyle(int style)
{
    requireRange(style, 0, 2);
    m_appearanceStyle = style;
}

void SpreadGrid::SetOperationMode(int mode)
{
    requireRange(mode, 0, 5);
    m_operationMode = mode;
    applySelectionMode();
}

void SpreadGrid::SetEditModePermanent(bool on)
{
    m_editModePermanent = on;
    applySelectionMode();
}

void SpreadGrid::SetEditModeReplace(bool on)
{
    m_editModeReplace = on;
}

void SpreadGrid::SetCursorType(int type)
{
    requireRange(type, 0, 9);
    m_cursorType = type;
}

int SpreadGrid::CursorStyle() const
{
    // m_cursorType chooses which stored pointer style is read or written.
    return m_cursorStyles[m_cursorType];
}

void SpreadGrid::SetCursorStyle(int style)
{
    requireRange(style, 0, 4);
    m_cursorStyles[m_cursorType] = style;
    if (m_cursorType != 0) // only the cell area has a pointer of its own here
        return;
    switch (style) {
    case 2:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    case 3:
        viewport()->setCursor(Qt::SplitHCursor);
        break;
    case 4:
        viewport()->setCursor(Qt::SplitVCursor);
        break;
    default:
        viewport()->unsetCursor();
        break;
    }
}

void SpreadGrid::SetSelectBlockOptions(int options)
{
    requireRange(options, 0, 15);
    m_selectBlockOptions = options;
    applySelectionMode();
}

void SpreadGrid::applySelectionMode()
{
    // Operation modes 2 and above select whole rows.
    const bool rowMode = m_operationMode >= 2;
    setSelectionBehavior(rowMode ? SelectRows : SelectItems);
    switch (m_operationMode) {
    case 4:
        setSelectionMode(MultiSelection);
        break;
    case 5:
        setSelectionMode(ExtendedSelection);
        break;
    case 2:
    case 3:
        setSelectionMode(SingleSelection);
        break;
    default:
        // Modes 0 and 1 allow block selection only when some block option is set.
        setSelectionMode(m_selectBlockOptions == 0 ? SingleSelection : ExtendedSelection);
        break;
    }
    // Only modes 0 and 2 allow editing.
    const bool editable = m_operationMode == 0 || m_operationMode == 2;
    EditTriggers triggers = NoEditTriggers;
    if (editable)
        triggers = m_editModePermanent
                       ? EditTriggers(CurrentChanged | DoubleClicked | AnyKeyPressed | EditKeyPressed)
                       : EditTriggers(DoubleClicked | AnyKeyPressed | EditKeyPressed);
    setEditTriggers(triggers);
    // The corner button works only with extended selection and the block option value 8 set.
    setCornerButtonEnabled(selectionMode() == ExtendedSelection && (m_selectBlockOptions & 8));
    if (m_frozen) {
        m_frozen->setSelectionBehavior(selectionBehavior());
        m_frozen->setSelectionMode(selectionMode());
        m_frozen->setEditTriggers(triggers);
    }
}

void SpreadGrid::SetNoBeep(bool on)
{
    m_noBeep = on;
}

void SpreadGrid::SetUserColAction(int action)
{
    requireRange(action, 0, 1);
    m_userColAction = action;
    // The indicator shows only in sort mode, and only after a sort.
    horizontalHeader()->setSortIndicatorShown(action == 1 && m_sortCol > 0);
}

void SpreadGrid::SetDAutoCellTypes(bool on)
{
    m_dAutoCellTypes = on;
}

void SpreadGrid::SetBackColorStyle(int style)
{
    requireRange(style, 0, 3);
    m_backColorStyle = style;
}

void SpreadGrid::SetSelBackColor(int rgb)
{
    requireColor(rgb);
    m_selBackColor = rgb;
    applyPalette();
}

void SpreadGrid::applyPalette()
{
    // With no selection colour set, the style's highlight stays.
    if (m_selBackColor < 0)
        return;
    QPalette p = palette();
    const QColor color = SpreadModel::toColor(m_selBackColor);
    // Only the active and inactive groups change; the disabled group keeps the style's colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Highlight, color);
    setPalette(p);
}

void SpreadGrid::SetTextTip(int mode)
{
    requireRange(mode, 0, 4);
    m_textTip = mode;
}

void SpreadGrid::SetRefStyle(int style)
{
    requireRange(style, 0, 2);
    m_refStyle = style;
}

void SpreadGrid::SetOddEvenRowColor(int oddBack, int oddFore, int evenBack, int evenFore)
{
    for (int rgb : {oddBack, oddFore, evenBack, evenFore})
        requireColor(rgb);
    m_model->setOddEvenColors(oddBack, oddFore, evenBack, evenFore);
}

void SpreadGrid::SetActionKey(int action, bool shift, bool ctrl, int keyCode)
{
    requireRange(action, 0, 2);
    requireRange(keyCode, 0, 255);
    // Kept for each action; keyPressEvent acts on action 0.
    m_actionKeys[action] = keyCode;
    m_actionShift[action] = (shift ? KeyCodes::ShiftMask : 0) | (ctrl ? KeyCodes::CtrlMask : 0);
}

int SpreadGrid::ActionKey(int action) const
{
    requireRange(action, 0, 2);
    return m_actionKeys[action];
}

// ---- Text ------------------------------------------------------------------------------

void SpreadGrid::SetText(int col, int row, QStringView text)
{
    m_model->setText(col, row, text);
    // Cell 0,0 is the corner, whose text the corner button shows.
    if (col == 0 && row == 0)
        updateCorner();
}

bool SpreadGrid::GetText(int col, int row, QString& value) const
{
    // The value is empty on every false return.
    value.clear();
    if (col < 0 || row < 0 || col > MaxCols() || row > MaxRows())
        return false;
    // A number cell for which the model gives no number value reports false instead of its text.
    if (m_model->isCell(col, row) && int(m_model->prop(col, row, SpreadModel::CellType)) == CellTypeNumber &&
        !m_model->numberValue(col, row))
        return false;
    value = m_model->text(col, row);
    return true;
}

namespace {
bool cellMatches(QStringView cell, const QString& text, int flags)
{
    // Case-insensitive unless the flag is set. Partial matching looks for the text anywhere in the
    // cell; otherwise the whole cell must equal it.
    const Qt::CaseSensitivity cs =
        flags & SpreadGrid::SearchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (flags & SpreadGrid::SearchPartialMatch)
        return cell.contains(text, cs);
    return cell.compare(text, cs) == 0;
}
} // namespace

int SpreadGrid::SearchRow(int row, int colAfter, int lastCol, const QString& text, int flags) const
{
    // Empty search text never matches.
    if (row < 1 || row > MaxRows() || text.isEmpty())
        return -1;
    // A negative last column means up to MaxCols.
    const int last = lastCol < 0 ? MaxCols() : std::min(lastCol, MaxCols());
    // The search starts after colAfter, so colAfter 0 starts at column 1; the first match is
    // returned, or -1.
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

QString SpreadGrid::selectionText() const
{
    QModelIndexList selected = selectionModel()->selectedIndexes();
    // With nothing selected, the current cell alone is copied.
    if (selected.isEmpty() && currentIndex().isValid())
        selected << currentIndex();
    std::set<int> rows;
    std::set<int> cols;
    for (const QModelIndex& index : selected) {
        // Hidden rows and columns are left out of the copy.
        if (isRowHidden(index.row()) || isColumnHidden(index.column()))
            continue;
        rows.insert(index.row());
        cols.insert(index.column());
    }
    QStringList lines;
    // The copy spans every row and column that holds a selected cell; cells inside that box that
    // are not selected give empty fields. Example: B1 and A2 selected give a line with an empty
    // field then B1's text, and a line with A2's text then an empty field.
    for (int r : rows) {
        QStringList fields;
        for (int c : cols) {
            const QModelIndex index = m_model->index(r, c);
            // The model's display text is copied, addressed by column and row counted from 1.
            fields << (selectionModel()->isSelected(index) || index == currentIndex()
                           ? clipboardField(m_model->displayText(c + 1, r + 1))
                           : QString());
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- Sorting ---------------------------------------------------------------------------------

void SpreadGrid::onHeaderClicked(int section)
{
    // Header clicks sort only when the user column action is 1.
    if (m_userColAction != 1)
        return;
    const int col = section + 1;
    // Clicking the column sorted ascending sorts it descending; any other click sorts ascending.
    const bool descending = m_sortCol == col && m_sortOrder == Qt::AscendingOrder;
    sortRows(col, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void SpreadGrid::sortRows(int col, Qt::SortOrder order)
{
    if (col < 1 || col > MaxCols())
        return;
    // The model reorders its rows and returns, for each old row number, the row's new number;
    // hidden marks and own heights follow their rows through it.
    const std::vector<int> newRowOf = m_model->sortRows(col, order);
    std::set<int> hidden;
    for (int r : m_hiddenRows)
        hidden.insert(newRowOf[size_t(r)]);
    m_hiddenRows.swap(hidden);
    // Moved out so the map can be refilled under the new row numbers.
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
    if (m_redraw) {
        syncHiddenRows();
        // Sizes are applied again only if some row has its own height; otherwise every row already
        // has the default.
        if (!m_rowHeights.empty())
            applyAllSizes();
    }
}

// ---- Events -------------------------------------------------------------------------------------

void SpreadGrid::keyPressEvent(QKeyEvent* event)
{
    // The key code goes out through KeyDown first; the check after the signal lets a handler that
    // sets the code to 0 swallow the key.
    const KeyCodes::KeyStroke stroke = KeyCodes::fromEvent(*event);
    if (stroke.keyCode != 0) {
        int keyCode = stroke.keyCode;
        emit KeyDown(keyCode, stroke.shift);
        if (keyCode == 0) {
            event->accept();
            return;
        }
        // Only shift and ctrl count when matching the action key; other modifier bits are dropped.
        const int shift = stroke.shift & (KeyCodes::ShiftMask | KeyCodes::CtrlMask);
        // Action key 0 clears the current cell when that cell is editable.
        if (m_actionKeys[0] != 0 && keyCode == m_actionKeys[0] && shift == m_actionShift[0]) {
            const QModelIndex current = currentIndex();
            if (current.isValid() && (m_model->flags(current) & Qt::ItemIsEditable))
                SetText(current.column() + 1, current.row() + 1, QString());
            event->accept();
            return;
        }
    }
    // Copy puts the selection on the clipboard as tab-separated text.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectionText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool SpreadGrid::showTextTip(QAbstractItemView* view, QHelpEvent* event)
{
    const QModelIndex index = view->indexAt(event->pos());
    // With tips off or no cell under the pointer any tip is hidden, and the event is consumed
    // either way.
    if (m_textTip == 0 || !index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant cellFont = index.data(Qt::FontRole);
    const QFontMetrics metrics(cellFont.isValid() ? cellFont.value<QFont>() : view->font());
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QRect rect = view->visualRect(index);
    // A tip shows only when the cell's text plus its margins is wider than the cell, and it stays
    // tied to that cell's rectangle.
    if (metrics.horizontalAdvance(text) + margin > rect.width())
        QToolTip::showText(event->globalPos(), text, view->viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}

bool SpreadGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return showTextTip(this, static_cast<QHelpEvent*>(event));
    return QTableView::viewportEvent(event);
}

bool SpreadGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The frozen view's tips follow the same rule as the grid's.
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::ToolTip)
        return showTextTip(m_frozen, static_cast<QHelpEvent*>(event));
    // The frozen columns are part of the grid: a context menu there is the grid's, as over any other cell.
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        // The position is mapped from the global point into the grid's viewport, so handlers see
        // grid coordinates.
        QContextMenuEvent forwarded(menu->reason(), viewport()->mapFromGlobal(menu->globalPos()),
                                    menu->globalPos(), menu->modifiers());
        QCoreApplication::sendEvent(viewport(), &forwarded);
        return true;
    }
    const bool header = watched == horizontalHeader()->viewport() ||
                        (m_frozen && watched == m_frozen->horizontalHeader()->viewport());
    // One event per drag of a column border, when the mouse lets go.
    if (header && event->type() == QEvent::MouseButtonRelease && m_resizedFirst > 0) {
        const int first = m_resizedFirst;
        const int last = m_resizedLast;
        // Reset before the emit, so a handler that resizes columns starts a new range.
        m_resizedFirst = m_resizedLast = 0;
        emit ColWidthChange(first, last);
    }
    QAbstractButton* corner = cornerButton();
    // The corner is drawn as a header section with its text, in place of the button's own
    // painting.
    if (watched == corner && event->type() == QEvent::Paint) {
        QStylePainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.state |=
            QStyle::State_Raised | QStyle::State_Enabled; // the label reads as text, not a dead button
        option.rect = corner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = corner->text();
        option.textAlignment = Qt::AlignCenter;
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void SpreadGrid::onSectionResized(int section, int, int newSize)
{
    // Resizes the grid makes itself are not the operator's and are not recorded.
    if (m_programmaticResize)
        return;
    const int col = section + 1;
    if (col < 1 || col > MaxCols())
        return;
    // The new width is stored in units, and the range of columns changed during this drag grows to
    // include it.
    m_colWidths[size_t(col)] = pixelsToUnits(newSize);
    m_resizedFirst = m_resizedFirst == 0 ? col : std::min(m_resizedFirst, col);
    m_resizedLast = std::max(m_resizedLast, col);
    m_programmaticResize = true;
    // The other header gets the same size so both views agree; the flag keeps those resizes from
    // coming back here.
    if (m_frozen)
        m_frozen->horizontalHeader()->resizeSection(section, newSize);
    horizontalHeader()->resizeSection(section, newSize);
    m_programmaticResize = false;
    updateFrozenGeometry();
}

void SpreadGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_model->setBaseFont(font());
        // A new font changes the width unit and the default row height, so every size is worked
        // out again.
        applyAllSizes();
    }
}

void SpreadGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void SpreadGrid::updateGeometries()
{
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

// ---- The corner cell -----------------------------------------------------------------------------

QAbstractButton* SpreadGrid::cornerButton() const
{
    // Takes the first direct child button, which is the corner button the table view creates.
    return findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void SpreadGrid::updateCorner()
{
    if (QAbstractButton* corner = cornerButton()) {
        corner->setText(m_model->text(0, 0));
        corner->update();
    }
}

// ---- Frozen columns --------------------------------------------------------------------------------

void SpreadGrid::SetColsFrozen(int cols)
{
    requireRange(cols, 0, 0xffffff);
    m_colsFrozen = cols;
    updateFrozenView();
}

// A second view over the same model and selection lies over the left part of
// the viewport and shows only the frozen columns; it scrolls vertically with
// the grid and never sideways.
void SpreadGrid::updateFrozenView()
{
    // No frozen columns: the view is only hidden and kept for later use.
    if (m_colsFrozen <= 0) {
        if (m_frozen)
            m_frozen->hide();
        return;
    }
    if (!m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(QStringLiteral("frozenColumns"));
        m_frozen->setModel(m_model);
        // A shared selection model, so a selection in either view shows in both.
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->setItemDelegate(itemDelegate());
        // The grid keeps the keyboard focus.
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setWordWrap(false);
        // Its own scroll bars are off; its vertical position is tied to the grid's in both
        // directions below.
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setHorizontalScrollMode(ScrollPerPixel);
        m_frozen->setVerticalScrollMode(ScrollPerPixel);
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setMinimumSectionSize(1);
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->horizontalHeader()->setMinimumSectionSize(1);
        m_frozen->horizontalHeader()->setSectionsClickable(true);
        m_frozen->horizontalHeader()->setHighlightSections(false);
        m_frozen->horizontalHeader()->viewport()->installEventFilter(this);
        m_frozen->viewport()->installEventFilter(this);
        connect(m_frozen->horizontalHeader(), &QHeaderView::sectionResized, this,
                &SpreadGrid::onSectionResized);
        connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this,
                &SpreadGrid::onHeaderClicked);
        // setValue with the value it already has emits nothing, so the two connections do not
        // loop.
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // The grid's viewport goes under the frozen view, so the frozen columns lie on top.
        viewport()->stackUnder(m_frozen);
        applySelectionMode();
    }
    syncFrozenLayout();
    m_frozen->show();
    updateFrozenGeometry();
}

void SpreadGrid::syncFrozenLayout()
{
    for (int c = 1; c <= MaxCols(); ++c)
        applyColumnHidden(c);
    syncHiddenRows();
    applyAllSizes();
    m_frozen->horizontalHeader()->setSortIndicatorShown(horizontalHeader()->isSortIndicatorShown());
    if (m_sortCol > 0)
        m_frozen->horizontalHeader()->setSortIndicator(m_sortCol - 1, m_sortOrder);
}

void SpreadGrid::updateFrozenGeometry()
{
    if (!m_frozen || m_colsFrozen <= 0)
        return;
    int width = 0;
    // Its width is the sum of the visible frozen columns, counting no more than MaxCols columns.
    for (int c = 0; c < std::min(m_colsFrozen, MaxCols()); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    // It starts right of the row header when that shows.
    const int left = frameWidth() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->width());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // Tall enough for its header plus the grid's viewport.
    m_frozen->setGeometry(left, frameWidth(), width, viewport()->height() + horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void SpreadGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!m_frozen || m_colsFrozen <= 0 || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    if (index.column() < m_colsFrozen) {
        // A frozen column is always in view: scroll only up and down.
        const int across = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(across);
        return;
    }
    QTableView::scrollTo(index, hint);
    // A target column that ends up under the frozen view is scrolled into sight by the covered
    // amount. Example: frozen view 120 pixels wide, cell starting at 80, so the grid scrolls back
    // 40 pixels.
    const int covered = m_frozen->width() - visualRect(index).left();
    if (covered > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
}

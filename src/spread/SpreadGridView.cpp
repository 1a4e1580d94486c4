// The grid's view: sizes and scrolling, painting and its events, the corner
// cell and the frozen columns.
#include "SpreadGrid.h"

#include "SpreadGridModel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QToolTip>

#include <cmath>

#include "SpreadGridChecks.h"

using namespace SpreadGridChecks;

// ---- Sizes and scrolling -----------------------------------------------------

double SpreadGrid::charWidth() const
{
    // The width of the digit zero in the grid's font is one unit of column width; a zero width
    // becomes 7 pixels so that pixelsToUnits never divides by zero.
    const double w = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    return w > 0 ? w : 7.0;
}

// A column of n units shows n characters besides the margins the view draws
// on both sides of a cell's text.
int SpreadGrid::cellPadding() const
{
    // One pixel more than the focus frame margin, on each side of the text.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

int SpreadGrid::unitsToPixels(double units) const
{
    // With a 7-pixel digit and a padding of 6, a width of 10 units is 70 + 6 = 76 pixels.
    return int(std::lround(units * charWidth())) + cellPadding();
}

double SpreadGrid::pixelsToUnits(int pixels) const
{
    // The inverse of unitsToPixels; a section narrower than the padding reads as 0 units.
    return std::max(0, pixels - cellPadding()) / charWidth();
}

int SpreadGrid::pointsToPixels(double points) const
{
    // Points are 1/72 inch, so at 96 dpi a height of 12 points is 16 pixels.
    return int(std::lround(points * logicalDpiY() / 72.0));
}

double SpreadGrid::pixelsToPoints(int pixels) const
{
    return pixels * 72.0 / logicalDpiY();
}

int SpreadGrid::defaultRowPixels() const
{
    // A negative m_rowHeight means no default height was set; rows then take the font's line
    // height plus 4 pixels.
    return m_rowHeight >= 0 ? pointsToPixels(m_rowHeight) : QFontMetrics(font()).height() + 4;
}

double SpreadGrid::ColWidth(int col) const
{
    // Without a width of its own, the row-number column reports the vertical header's present
    // width.
    if (col == 0)
        return m_colWidths.empty() || m_colWidths[0] < 0 ? pixelsToUnits(verticalHeader()->width())
                                                         : m_colWidths[0];
    // A column whose stored width is -1 takes the default width.
    if (col < 0 || col > MaxCols() || m_colWidths[size_t(col)] < 0)
        return m_defaultColWidth;
    return m_colWidths[size_t(col)];
}

void SpreadGrid::SetColWidth(int col, double width)
{
    // col -1 sets the default width for every data column.
    requireRange(col, -1, MaxCols());
    // A width must be finite, not negative and small enough in pixels for a widget; anything else
    // throws.
    if (!std::isfinite(width) || width < 0 || unitsToPixels(width) > QWIDGETSIZE_MAX)
        throw ControlError::invalidPropertyValue();
    // Entry 0 is the row-number column; -1 in any entry means no width of its own.
    if (m_colWidths.empty())
        m_colWidths.resize(1, -1);
    if (col == -1) {
        m_defaultColWidth = width;
        // A new default drops every data column's own width so all of them take it; the row-number
        // column keeps its own.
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
    // The flag tells onSectionResized that this resize is not the operator's, so it stores no
    // width and emits nothing.
    m_programmaticResize = true;
    setColumnHidden(col - 1, hidden);
    if (m_frozen)
        m_frozen->setColumnHidden(col - 1, hidden || col > m_colsFrozen);
    m_programmaticResize = false;
}

void SpreadGrid::applyColumnWidth(int col)
{
    if (col == 0) {
        // The row-number column is given a fixed width only once one was set; otherwise the header
        // sizes itself.
        if (!m_colWidths.empty() && m_colWidths[0] >= 0)
            verticalHeader()->setFixedWidth(unitsToPixels(m_colWidths[0]));
        return;
    }
    const int pixels = unitsToPixels(ColWidth(col));
    m_programmaticResize = true;
    // Both views get the same pixel width so the frozen columns line up with the grid's.
    horizontalHeader()->resizeSection(col - 1, pixels);
    if (m_frozen)
        m_frozen->horizontalHeader()->resizeSection(col - 1, pixels);
    m_programmaticResize = false;
}

double SpreadGrid::RowHeight(int row) const
{
    // Row 0 is the header row: its set height, or else the header's own size hint converted to
    // points.
    if (row == 0)
        return m_headerHeight >= 0 ? m_headerHeight : pixelsToPoints(horizontalHeader()->sizeHint().height());
    const auto it = m_rowHeights.find(row);
    if (it != m_rowHeights.end())
        return it->second;
    // A row without its own height takes the default, or the pixel height derived from the font
    // converted to points.
    return m_rowHeight >= 0 ? m_rowHeight : pixelsToPoints(defaultRowPixels());
}

void SpreadGrid::SetRowHeight(int row, double height)
{
    requireRange(row, -1, MaxRows());
    // Heights are points, from 0 to 409; anything else throws.
    if (!std::isfinite(height) || height < 0 || height > 409)
        throw ControlError::invalidPropertyValue();
    if (row == 0) {
        m_headerHeight = height;
    } else if (row == -1) {
        // A new default drops every row's own height so all rows take it.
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
    // The loop starts at column 0 so the row-number column's width is applied too.
    for (int c = 0; c <= MaxCols(); ++c)
        applyColumnWidth(c);
    const int rowPixels = defaultRowPixels();
    for (QTableView* view : {static_cast<QTableView*>(this), m_frozen}) {
        if (!view)
            continue;
        QHeaderView* rows = view->verticalHeader();
        rows->setDefaultSectionSize(rowPixels);
        const int count = rows->count();
        // Rows given their own size in the last pass that no longer have a height of their own go
        // back to the default; rows beyond the header's count are skipped because those sections
        // do not exist.
        for (int row : m_viewSizedRows)
            if (row <= count && !m_rowHeights.count(row))
                rows->resizeSection(row - 1, rowPixels);
        for (const auto& [row, height] : m_rowHeights)
            if (row <= count)
                rows->resizeSection(row - 1, pointsToPixels(height));
        if (m_headerHeight >= 0)
            view->horizontalHeader()->setFixedHeight(pointsToPixels(m_headerHeight));
    }
    // The rows sized now are remembered so the next pass can undo them once their heights are
    // removed.
    m_viewSizedRows.clear();
    for (const auto& entry : m_rowHeights)
        m_viewSizedRows.insert(entry.first);
    updateFrozenGeometry();
}

int SpreadGrid::TopRow() const
{
    // While redraw is off, the top row asked for is reported although the view has not scrolled
    // there yet.
    if (!m_redraw && m_pendingTopRow > 0)
        return m_pendingTopRow;
    // The row at the top edge of the view, shifted from the view's 0-based rows to the grid's
    // 1-based ones.
    return verticalHeader()->logicalIndexAt(0) + 1;
}

void SpreadGrid::SetTopRow(int row)
{
    if (row < 1 || row > MaxRows())
        return;
    if (!m_redraw) {
        m_pendingTopRow = row;
        return;
    }
    // Geometries are brought up to date first so the section position reflects the current rows
    // and heights.
    updateGeometries();
    verticalScrollBar()->setValue(verticalHeader()->sectionPosition(row - 1));
}

void SpreadGrid::SetReDraw(bool on)
{
    if (on == m_redraw)
        return;
    m_redraw = on;
    // Switching off only silences the model and stops repainting; every later change waits for
    // redraw to come back on.
    if (!on) {
        m_model->setQuiet(true);
        setUpdatesEnabled(false);
        return;
    }
    m_model->setQuiet(false);
    // The model must publish its shape before the sizes are reapplied and before the pending
    // active cell and top row are set, since those need their rows to exist in the view.
    m_model->publish();
    afterShapeChange();
    if (m_pendingActiveRow > 0)
        SetActiveCell(m_pendingActiveCol, m_pendingActiveRow);
    // The pending values are cleared even when unused so a later redraw does not apply them again.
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

// The width a cell's text takes in its own font, with the margins the view draws beside it.
int SpreadGrid::textPixels(const QAbstractItemView* view, const QModelIndex& index) const
{
    // The cell's own font if the model gives one, else the view's font.
    const QVariant cellFont = index.data(Qt::FontRole);
    const QFontMetrics metrics(cellFont.isValid() ? cellFont.value<QFont>() : view->font());
    return metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + cellPadding();
}

// A cell too narrow for its text shows it cut at its edge, as the original grid did; the
// whole text comes in a tip.
bool SpreadGrid::showTextTip(QAbstractItemView* view, QHelpEvent* event)
{
    const QModelIndex index = view->indexAt(event->pos());
    // With tips off or no cell under the mouse, the event is still consumed so the view never
    // shows a tip of its own.
    if (m_textTip == 0 || !index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    const QRect rect = view->visualRect(index);
    // The cell's rect is given so the tip hides once the mouse leaves that cell.
    if (textPixels(view, index) > rect.width())
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}

// A double click on the right border of a column's header fits the column to its widest text
// among the rows in view, its header's included; the width is the operator's like a dragged one.
void SpreadGrid::fitColumnToText(int section)
{
    const int col = section + 1;
    if (col < 1 || col > MaxCols())
        return;
    int widest = 0;
    // rowAt answers -1 below the last row, so last then falls back to the model's final row; when
    // first is -1 no row is in view and no cell is measured.
    const int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    for (int r = std::max(first, 0); first >= 0 && r <= last; ++r)
        if (!isRowHidden(r))
            widest = std::max(widest, textPixels(this, m_model->index(r, section)));
    // The header's text counts too, in the header's font with the style's header margin on both
    // sides.
    const QVariant headerFont = m_model->headerData(section, Qt::Horizontal, Qt::FontRole);
    const QFontMetrics headerMetrics(headerFont.isValid() ? headerFont.value<QFont>()
                                                          : horizontalHeader()->font());
    const int headerMargin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    widest = std::max(widest,
                      headerMetrics.horizontalAdvance(m_model->headerData(section, Qt::Horizontal).toString()) +
                          headerMargin);
    // A cell's text shares the section with the grid line at its right.
    if (showGrid())
        widest += 1;
    // The width is stored in units like a dragged width and then applied to both views.
    m_colWidths[size_t(col)] = pixelsToUnits(widest);
    applyColumnWidth(col);
    updateFrozenGeometry();
    emit ColWidthChange(col, col);
}

bool SpreadGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return showTextTip(this, static_cast<QHelpEvent*>(event));
    return QTableView::viewportEvent(event);
}

bool SpreadGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Tips over the frozen columns follow the same rule as over the grid.
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::ToolTip)
        return showTextTip(m_frozen, static_cast<QHelpEvent*>(event));
    // The frozen columns are part of the grid: a context menu there is the grid's, as over any other cell.
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        // The position is mapped into the grid's viewport so the menu sees the same place the
        // operator clicked.
        QContextMenuEvent forwarded(menu->reason(), viewport()->mapFromGlobal(menu->globalPos()),
                                    menu->globalPos(), menu->modifiers());
        QCoreApplication::sendEvent(viewport(), &forwarded);
        return true;
    }
    const bool header = watched == horizontalHeader()->viewport() ||
                        (m_frozen && watched == m_frozen->horizontalHeader()->viewport());
    // One event per drag of a column border, when the mouse lets go.
    if (header && event->type() == QEvent::MouseButtonRelease && m_resizedFirst > 0) {
        // The range is cleared before the signal so a handler that resizes columns starts a new
        // range.
        const int first = m_resizedFirst;
        const int last = m_resizedLast;
        m_resizedFirst = m_resizedLast = 0;
        emit ColWidthChange(first, last);
    }
    QAbstractButton* corner = cornerButton();
    // The corner button is painted as a single header section carrying its text, instead of as a
    // button.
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

// The view's own fit of a double-clicked border measures every row and the header's sort
// arrow; the grid fits the column its own way.
void SpreadGrid::takeBorderDoubleClick(QTableView* view)
{
    // The view's own connection was made with string signatures, so it is removed the same way
    // before the grid's fit takes its place.
    QObject::disconnect(view->horizontalHeader(), SIGNAL(sectionHandleDoubleClicked(int)), view,
                        SLOT(resizeColumnToContents(int)));
    connect(view->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, &SpreadGrid::fitColumnToText);
}

void SpreadGrid::onSectionResized(int section, int, int newSize)
{
    // Resizes made by the grid itself are not the operator's widths.
    if (m_programmaticResize)
        return;
    const int col = section + 1;
    if (col < 1 || col > MaxCols())
        return;
    m_colWidths[size_t(col)] = pixelsToUnits(newSize);
    // The range of columns dragged since the mouse last let go, reported on release by
    // eventFilter.
    m_resizedFirst = m_resizedFirst == 0 ? col : std::min(m_resizedFirst, col);
    m_resizedLast = std::max(m_resizedLast, col);
    // The new size is copied to the other view; the flag keeps that copy's own sectionResized from
    // coming back here.
    m_programmaticResize = true;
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
        // Unit widths and the default row height derive from the font, so every size is reapplied
        // after the model takes the new font.
        m_model->setBaseFont(font());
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
    // The corner button is looked up as a direct QAbstractButton child of the view.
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
    // No frozen columns hides the frozen view but keeps it for later.
    if (m_colsFrozen <= 0) {
        if (m_frozen)
            m_frozen->hide();
        return;
    }
    if (!m_frozen) {
        // It shares the model, selection model and delegate, so a selection made in either view
        // shows in both and cells paint alike.
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(QStringLiteral("frozenColumns"));
        m_frozen->setModel(m_model);
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->setItemDelegate(itemDelegate());
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setWordWrap(false);
        m_frozen->setTextElideMode(Qt::ElideNone);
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
        takeBorderDoubleClick(m_frozen);
        // The two scroll bars drive each other; QAbstractSlider emits nothing when the value does
        // not change, so the pair does not loop.
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // The grid's viewport lies under the frozen view so the frozen columns cover the left part
        // of it.
        viewport()->stackUnder(m_frozen);
        applySelectionMode();
    }
    // Hidden columns and rows, sizes and the sort indicator are copied each time the view is
    // shown, since they may have changed while it was hidden.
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
    // The frozen view is as wide as the visible frozen columns; view columns count from 0.
    for (int c = 0; c < std::min(m_colsFrozen, MaxCols()); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    // It starts right of the frame and of the row-number column when that is shown.
    const int left = frameWidth() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->width());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // Its height covers the header as well as the viewport so its own header lines up with the
    // grid's.
    m_frozen->setGeometry(left, frameWidth(), width, viewport()->height() + horizontalHeader()->height());
    // The vertical position is copied at once so a new frozen view starts level with the grid.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void SpreadGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!m_frozen || m_colsFrozen <= 0 || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // View columns count from 0, so a column below m_colsFrozen is a frozen one.
    if (index.column() < m_colsFrozen) {
        // A frozen column is always in view: scroll only up and down.
        const int across = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(across);
        return;
    }
    QTableView::scrollTo(index, hint);
    // Covered is how much of the cell lies under the frozen view; with a frozen width of 120 and a
    // cell left edge at 80, 40 pixels are covered and the grid scrolls back 40.
    const int covered = m_frozen->width() - visualRect(index).left();
    if (covered > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
}

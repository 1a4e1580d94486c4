// The grid: construction, its shape, the properties of its cells, its look and
// behaviour.
#include "SpreadGrid.h"

#include "forms/KeyCodes.h"
#include "SpreadGridChecks.h"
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

using namespace SpreadGridChecks;

namespace {

// Selected cells keep their own text colour, so a red user ID stays red on the
// selection colour. The grid's selection colour is given to each cell here and not
// set as the grid's palette: a palette of its own would give every grid, and every
// header in it, style pixmaps cached under keys no other grid shares, so each history
// window opened would leave more of them behind.
class SpreadDelegate : public QStyledItemDelegate
{
  public:
    // The delegate is a child of the grid, so it is deleted with it. m_grid is read at every paint
    // and every edit, so a later SetSelBackColor or SetEditModeReplace takes effect without a new
    // delegate.
    explicit SpreadDelegate(SpreadGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Unselected cells keep the style that the base class gave them. Only the selection
        // colours are changed, and only for the cell being drawn.
        if (!(option->state & QStyle::State_Selected))
            return;
        if (m_grid->SelBackColor() >= 0) {
            const QColor back = SpreadModel::toColor(m_grid->SelBackColor());
            // Both the Active and Inactive groups get the colour, so the selection keeps it when
            // the grid loses focus.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                option->palette.setColor(group, QPalette::Highlight, back);
        }
        // A cell with no ForegroundRole data takes the palette's Text colour. Either way the text
        // of a selected cell is drawn in the colour it has when unselected.
        const QVariant fore = index.data(Qt::ForegroundRole);
        option->palette.setColor(QPalette::HighlightedText, fore.isValid()
                                                                ? fore.value<QBrush>().color()
                                                                : option->palette.color(QPalette::Text));
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        // Only line-edit editors are adjusted. With EditModeReplace the whole text is selected, so
        // the first key typed replaces it; otherwise the cursor goes to the end without selecting,
        // so typing appends.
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

} // namespace

SpreadGrid::SpreadGrid(QWidget* parent) : QTableView(parent), m_model(new SpreadModel(this))
{
    // Entry 0 is the row-number column, and -1 means an automatic width. SetMaxCols grows the
    // vector to MaxCols + 1 entries.
    m_colWidths.assign(1, -1);
    // The model is given the grid's font before the view is attached to the model.
    m_model->setBaseFont(font());
    setModel(m_model);
    setItemDelegate(new SpreadDelegate(this));
    setWordWrap(false);
    // Text wider than its cell is cut at the cell's edge, not shortened with an ellipsis.
    setTextElideMode(Qt::ElideNone);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);

    // A minimum section size of 1 lets widths and heights go down to a single pixel.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // Events on the column header's viewport pass through the grid's eventFilter first.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->setMinimumSectionSize(1);
    // Row heights are fixed, so the operator cannot drag them; they change only through the grid's
    // own sizing.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(defaultRowPixels());
    verticalHeader()->setHighlightSections(false);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &SpreadGrid::onSectionResized);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SpreadGrid::onHeaderClicked);
    takeBorderDoubleClick(this);
    // setModel replaces the view's selection model, so this connection must come after setModel to
    // reach the one in use.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &SpreadGrid::onCurrentChanged);
    // The corner button may be absent, and the pointer is checked before the filter is installed.
    if (QAbstractButton* corner = cornerButton())
        corner->installEventFilter(this);
    // This applies the starting settings (operation mode 0, block options 15): single cells,
    // extended selection, and editing on a double click or a key press.
    applySelectionMode();
}

SpreadGrid::~SpreadGrid() = default;

int SpreadGrid::Index() const
{
    if (m_index < 0)
        throw ControlError::notAnArray();
    return m_index;
}

void SpreadGrid::SetIndex(int index)
{
    // Any negative index is stored as -1, which Index() reports as "Object not an array".
    m_index = index < 0 ? -1 : index;
}

// As the control's SetFocus does, a grid on a window that is not active
// activates that window (a box that has just closed may have left none active).
void SpreadGrid::SetFocus()
{
    // The window is activated only while the grid is shown.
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
    requireRange(cols, 0, 0xffffff);
    m_model->setCols(cols);
    // Shrinking drops the widths of removed columns, and new columns start automatic. For example,
    // 5 columns give a vector of 6 entries.
    m_colWidths.resize(size_t(cols) + 1, -1);
    // upper_bound(cols) removes the hidden column numbers beyond the new count. With cols 3,
    // columns 4 and 5 are forgotten and 3 stays hidden.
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
    // Heights of removed rows are forgotten, so a later grow starts those rows at the default
    // height.
    m_rowHeights.erase(m_rowHeights.upper_bound(rows), m_rowHeights.end());
    // A pending active cell below the new last row is reset to 0/0, which means no cell.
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
    // The frozen view may not exist yet. Both headers lose their indicator so the two views agree.
    for (QTableView* view : {static_cast<QTableView*>(this), m_frozen}) {
        if (!view)
            continue;
        view->horizontalHeader()->setSortIndicatorShown(false);
        // Section -1 shows no indicator on any column.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

// After a change of shape the views may have been reset: they get back what
// the grid keeps (widths, hidden rows and columns, frozen columns).
void SpreadGrid::afterShapeChange()
{
    // With ReDraw off the views are not touched here.
    if (!m_redraw)
        return;
    applyAllSizes();
    syncHiddenRows();
    // Column 0, the row numbers, is not part of this loop; its visibility goes through
    // SetRowHeadersShow.
    for (int c = 1; c <= MaxCols(); ++c)
        applyColumnHidden(c);
    updateFrozenView();
}

void SpreadGrid::SetCol(int col)
{
    // -1 is allowed so that the cell properties can address every column or every row.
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
    // NaN and the infinities are refused before the model sees them.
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
    // A negative value means no alignment was set. Number cells then default to right (1) and all
    // other cells to left (0); for example, an unset cell of type 13 reports 1.
    const int align = int(m_model->prop(m_col, m_row, SpreadModel::HAlign));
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
    // A size of 0 or less means unset, and the grid font's size is reported instead.
    return size > 0 ? size : font().pointSizeF();
}

void SpreadGrid::SetFontSize(double points)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(points > 0 && points <= 1638))
        throw ControlError::invalidPropertyValue();
    m_model->setProp(m_col, m_row, SpreadModel::FontSize, points);
    // Row 0 and -1 cover the header row, which the column header draws, so its viewport is
    // repainted.
    if (m_row == 0 || m_row == -1)
        horizontalHeader()->viewport()->update();
}

bool SpreadGrid::RowHidden() const
{
    // An empty grid reports false. With -1, true only when every data row is hidden.
    if (m_row == -1)
        return MaxRows() > 0 && int(m_hiddenRows.size()) == MaxRows();
    return m_hiddenRows.count(m_row) > 0;
}

void SpreadGrid::SetRowHidden(bool hidden)
{
    if (m_row == -1) {
        // The end() hint fits because rows are inserted in ascending order. Hiding -1 with false
        // simply leaves the set empty.
        m_hiddenRows.clear();
        for (int r = 1; hidden && r <= MaxRows(); ++r)
            m_hiddenRows.insert(m_hiddenRows.end(), r);
    } else if (m_row >= 1 && m_row <= MaxRows()) {
        if (hidden)
            m_hiddenRows.insert(m_row);
        else
            m_hiddenRows.erase(m_row);
    }
    if (m_redraw)
        syncHiddenRows();
}

void SpreadGrid::syncHiddenRows()
{
    // The views count rows from 0 and the grid from 1, hence r - 1 throughout.
    const int rows = m_model->rowCount();
    for (int r : m_viewHiddenRows) {
        // Rows at or beyond the model's current count no longer exist in the views and are
        // skipped.
        if (r <= rows && !m_hiddenRows.count(r)) {
            setRowHidden(r - 1, false);
            if (m_frozen)
                m_frozen->setRowHidden(r - 1, false);
        }
    }
    // Every row the grid hides is told to both views, whether or not they already hide it.
    for (int r : m_hiddenRows) {
        setRowHidden(r - 1, true);
        if (m_frozen)
            m_frozen->setRowHidden(r - 1, true);
    }
    m_viewHiddenRows = m_hiddenRows;
}

bool SpreadGrid::ColHidden() const
{
    // Column 0 is the row-number column, and its hidden state is the inverse of RowHeadersShow.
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
    const int first = m_col == -1 ? 1 : m_col;
    // A single column beyond MaxCols makes last smaller than first, so nothing changes. For
    // example, with MaxCols 5 and Col 7, first is 7 and last is 5.
    const int last = m_col == -1 ? MaxCols() : std::min(m_col, MaxCols());
    for (int c = first; c <= last; ++c) {
        if (hidden)
            m_hiddenCols.insert(c);
        else
            m_hiddenCols.erase(c);
        applyColumnHidden(c);
    }
    // The frozen view's geometry is refreshed after the loop, so it happens once rather than once
    // per column.
    updateFrozenGeometry();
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
    // SetCursorType keeps m_cursorType within 0..9, the bounds of the array.
    return m_cursorStyles[m_cursorType];
}

void SpreadGrid::SetCursorStyle(int style)
{
    requireRange(style, 0, 4);
    m_cursorStyles[m_cursorType] = style;
    // The style is still stored for other cursor types, so that CursorStyle reads it back.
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
    // Modes 2 to 5 select whole rows.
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
        // In modes 0 and 1, block options 0 allow a single cell, and any other value allows
        // extended selection.
        setSelectionMode(m_selectBlockOptions == 0 ? SingleSelection : ExtendedSelection);
        break;
    }
    // Only modes 0 and 2 allow editing, and every other mode gets no edit triggers.
    const bool editable = m_operationMode == 0 || m_operationMode == 2;
    EditTriggers triggers = NoEditTriggers;
    if (editable)
        triggers = m_editModePermanent
                       ? EditTriggers(CurrentChanged | DoubleClicked | AnyKeyPressed | EditKeyPressed)
                       : EditTriggers(DoubleClicked | AnyKeyPressed | EditKeyPressed);
    setEditTriggers(triggers);
    // With mode 0 and options 15 the corner is enabled (15 & 8 is non-zero). With options 7 it
    // stays disabled.
    setCornerButtonEnabled(selectionMode() == ExtendedSelection && (m_selectBlockOptions & 8));
    if (m_frozen) {
        // The frozen view copies the main view, so both select and edit the same way.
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
    // The indicator is shown only when header clicks sort and a column has been sorted. The frozen
    // view's header is not changed here.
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
    // The delegate reads SelBackColor at paint time, so a repaint is enough to show the new
    // colour.
    viewport()->update();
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
    // All four colours are checked before the model receives any of them.
    for (int rgb : {oddBack, oddFore, evenBack, evenFore})
        requireColor(rgb);
    m_model->setOddEvenColors(oddBack, oddFore, evenBack, evenFore);
}

void SpreadGrid::SetActionKey(int action, bool shift, bool ctrl, int keyCode)
{
    requireRange(action, 0, 2);
    requireRange(keyCode, 0, 255);
    m_actionKeys[action] = keyCode;
    // The Shift and Ctrl flags are kept apart from the key code, as a mask built from the KeyCodes
    // bits.
    m_actionShift[action] = (shift ? KeyCodes::ShiftMask : 0) | (ctrl ? KeyCodes::CtrlMask : 0);
}

int SpreadGrid::ActionKey(int action) const
{
    // Reads are range-checked as well, since action indexes arrays of three entries.
    requireRange(action, 0, 2);
    return m_actionKeys[action];
}

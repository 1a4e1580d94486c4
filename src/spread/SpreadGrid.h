#pragma once
// Stand-in for the spreadsheet-grid control: a table view over a model whose
// cells live in a compact store (SpreadGridCells.h).
//
// Members keep the control's names: a property P reads with P() and is set
// with SetP(value); methods keep theirs (SetText, GetText, SearchRow, ...).
// Coordinates are the control's: data columns 1..MaxCols, data rows
// 1..MaxRows, row 0 the column headers, column 0 the row numbers, and -1 in
// Col or Row addresses all columns or all rows for the cell properties.
// Colours are ints with red in the lowest byte (0x00BBGGRR).
//
// With ReDraw off nothing is painted and the model emits nothing: a bulk
// fill costs one copy of each cell's text, and turning ReDraw on again
// publishes every change at once.

#include <QString>
#include <QTableView>

class QAbstractButton;

#include <map>
#include <set>
#include <vector>

class SpreadModel;

// A value a control refuses, or a member it lacks, raises the runtime error
// the original control raised: its number and description.
struct ControlError
{
    int number = 0;
    QString description;

    static ControlError invalidPropertyValue() { return {380, QStringLiteral("Invalid property value")}; }
    static ControlError overflow() { return {6, QStringLiteral("Overflow")}; }
    static ControlError notAnArray() { return {343, QStringLiteral("Object not an array")}; }
    static ControlError unsupported()
    {
        return {438, QStringLiteral("Object doesn't support this property or method")};
    }
};

class SpreadGrid : public QTableView
{
    Q_OBJECT

  public:
    static constexpr int CellTypeEdit = 1;
    static constexpr int CellTypeStaticText = 5;
    static constexpr int CellTypeNumber = 13;
    // SearchRow/SearchCol flags: 0 whole-cell match, PartialMatch a substring;
    // both ignore case unless CaseSensitive is added.
    static constexpr int SearchPartialMatch = 2;
    static constexpr int SearchCaseSensitive = 8;

    explicit SpreadGrid(QWidget* parent = nullptr);
    ~SpreadGrid() override;

    // Identity, as the layout files address a grid.
    QString Name() const { return objectName(); }
    QString TypeName() const { return QStringLiteral("fpSpread"); }
    // Raises "Object not an array" unless the grid was given an index.
    int Index() const;
    void SetIndex(int index); // -1: not part of a control array
    bool Visible() const { return !isHidden(); }
    void SetFocus();

    // Shape.
    int MaxCols() const;
    void SetMaxCols(int cols);
    int MaxRows() const;
    void SetMaxRows(int rows);

    // The cell (or, with -1, all columns or rows) the cell properties act on.
    int Col() const { return m_col; }
    void SetCol(int col);
    int Row() const { return m_row; }
    void SetRow(int row);

    // Cell properties of the range chosen by Col and Row. The latest setting
    // wins for every cell it covers; -1/-1 covers the data cells, row 0 the
    // header row.
    bool Lock() const;
    void SetLock(bool locked);
    int ForeColor() const;
    void SetForeColor(int rgb);
    int CellType() const;
    void SetCellType(int type);
    int TypeNumberDecPlaces() const;
    void SetTypeNumberDecPlaces(int places);
    bool TypeNumberShowSep() const;
    void SetTypeNumberShowSep(bool show);
    double TypeNumberMax() const;
    void SetTypeNumberMax(double max);
    double TypeNumberMin() const;
    void SetTypeNumberMin(double min);
    int TypeHAlign() const; // 0 left, 1 right, 2 centre
    void SetTypeHAlign(int align);
    int TypeVAlign() const; // 0 top, 1 bottom, 2 centre
    void SetTypeVAlign(int align);
    bool TypeNegRed() const;
    void SetTypeNegRed(bool red);
    double FontSize() const;
    void SetFontSize(double points);
    // RowHidden acts on Row, ColHidden on Col (-1: every row or column).
    bool RowHidden() const;
    void SetRowHidden(bool hidden);
    bool ColHidden() const;
    void SetColHidden(bool hidden);

    // Widths in characters of the grid font (the width of "0"), heights in
    // points; -1 sets every column or row, 0 the row-number column or header row.
    double ColWidth(int col) const;
    void SetColWidth(int col, double width);
    double RowHeight(int row) const;
    void SetRowHeight(int row, double height);
    int TopRow() const;
    void SetTopRow(int row);
    bool ReDraw() const { return m_redraw; }
    void SetReDraw(bool on);
    bool RowHeadersShow() const;
    void SetRowHeadersShow(bool show);
    // Columns 1..n stay in place while the grid scrolls sideways.
    int ColsFrozen() const { return m_colsFrozen; }
    void SetColsFrozen(int cols);

    // The active cell; 0/0 while there is none.
    int ActiveCol() const;
    int ActiveRow() const;
    // Makes (col, row) the active cell and scrolls it into view.
    void SetActiveCell(int col, int row);

    // Look and behaviour. Virtual so that a stand-in of another version of the
    // control can refuse a member it lacks.
    int AppearanceStyle() const { return m_appearanceStyle; }
    virtual void SetAppearanceStyle(int style);
    int OperationMode() const { return m_operationMode; } // 3: one whole row selected at a time
    virtual void SetOperationMode(int mode);
    bool EditModePermanent() const { return m_editModePermanent; }
    virtual void SetEditModePermanent(bool on);
    bool EditModeReplace() const { return m_editModeReplace; }
    virtual void SetEditModeReplace(bool on);
    int CursorType() const { return m_cursorType; }
    virtual void SetCursorType(int type);
    int CursorStyle() const; // of the current CursorType
    virtual void SetCursorStyle(int style);
    int SelectBlockOptions() const { return m_selectBlockOptions; }
    virtual void SetSelectBlockOptions(int options);
    bool NoBeep() const { return m_noBeep; }
    virtual void SetNoBeep(bool on);
    int UserColAction() const { return m_userColAction; } // 1: a header click sorts
    virtual void SetUserColAction(int action);
    bool DAutoCellTypes() const { return m_dAutoCellTypes; }
    virtual void SetDAutoCellTypes(bool on);
    int BackColorStyle() const { return m_backColorStyle; }
    virtual void SetBackColorStyle(int style);
    int SelBackColor() const { return m_selBackColor; }
    virtual void SetSelBackColor(int rgb);
    int TextTip() const { return m_textTip; } // non-zero: a cut-off cell shows its text in a tip
    virtual void SetTextTip(int mode);

    // Methods.
    virtual void SetRefStyle(int style);
    int RefStyle() const { return m_refStyle; }
    virtual void SetOddEvenRowColor(int oddBack, int oddFore, int evenBack, int evenFore);
    // action 0 clear, 1 current, 2 pop-up; key code 0 leaves the action without a key.
    virtual void SetActionKey(int action, bool shift, bool ctrl, int keyCode);
    int ActionKey(int action) const;

    // The text may come in any form: one-byte text is kept as it is, without a conversion.
    void SetText(int col, int row, QAnyStringView text);
    // Answers false for a cell outside the sheet and for a number cell without
    // a valid number; value is left empty then.
    bool GetText(int col, int row, QString& value) const;
    // First matching column of `row` after `colAfter` up to `lastCol`, or -1.
    int SearchRow(int row, int colAfter, int lastCol, const QString& text, int flags) const;
    // First matching row of `col` after `rowAfter` up to `lastRow`, or -1.
    int SearchCol(int col, int rowAfter, int lastRow, const QString& text, int flags) const;

    // Whether a data cell is a number cell: its text leaves the grid as a number,
    // every other cell's as text.
    bool isNumberCell(int col, int row) const;
    // A text cell's text as it leaves the grid for a spreadsheet (Ctrl+C, a CSV
    // file): text that a spreadsheet would take for a formula ("=", "+", "-",
    // "@", a tab or a CR first) gets a leading apostrophe and stays text there.
    static QString spreadsheetText(const QString& text);
    // The selected rows (or the block of selected cells) as tab-separated
    // lines, as Ctrl+C puts them on the clipboard.
    QString selectionText() const;
    // Sorts the data rows by a column, as a header click does; hidden rows,
    // colours and the active cell move with their rows.
    void sortRows(int col, Qt::SortOrder order);

  signals:
    // Before the grid handles a key; a handler sets keyCode to 0 to swallow it.
    void KeyDown(int& keyCode, int shift);
    // The operator changed the widths of columns col1..col2.
    void ColWidthChange(int col1, int col2);
    // The active cell moved from (col, row) to (newCol, newRow).
    void LeaveCell(int col, int row, int newCol, int newRow);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

  private:
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void onSectionResized(int section, int oldSize, int newSize);
    void onHeaderClicked(int section);
    void clearSortIndicator();
    void afterShapeChange();
    void syncHiddenRows();
    void applyColumnWidth(int col);
    void applyColumnHidden(int col);
    void applyAllSizes();
    void applySelectionMode();
    void updateFrozenView();
    void updateFrozenGeometry();
    void updateCorner();
    void syncFrozenLayout();
    QAbstractButton* cornerButton() const;
    bool showTextTip(QAbstractItemView* view, QHelpEvent* event);
    int textPixels(const QAbstractItemView* view, const QModelIndex& index) const;
    void fitColumnToText(int section);
    void takeBorderDoubleClick(QTableView* view);
    double charWidth() const;
    int cellPadding() const;
    int unitsToPixels(double units) const;
    double pixelsToUnits(int pixels) const;
    int defaultRowPixels() const;
    int pointsToPixels(double points) const;
    double pixelsToPoints(int pixels) const;

    SpreadModel* m_model; // child of the grid
    QTableView* m_frozen = nullptr;
    int m_col = 1;
    int m_row = 1;
    int m_index = -1;
    bool m_redraw = true;
    int m_colsFrozen = 0;
    std::vector<double> m_colWidths; // [0] row-number column; negative: automatic
    double m_defaultColWidth = 9.0;
    double m_rowHeight = -1; // points; negative: from the font
    double m_headerHeight = -1;
    std::map<int, double> m_rowHeights; // rows with a height of their own, in points
    std::set<int> m_viewSizedRows;      // rows the views were given a height of their own
    std::set<int> m_hiddenRows;         // as the grid keeps them
    std::set<int> m_viewHiddenRows;     // as the views were last told
    std::set<int> m_hiddenCols;
    int m_pendingActiveCol = 0;
    int m_pendingActiveRow = 0;
    int m_pendingTopRow = 0;
    int m_sortCol = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_programmaticResize = false;
    int m_resizedFirst = 0;
    int m_resizedLast = 0;

    int m_appearanceStyle = 1;
    int m_operationMode = 0;
    bool m_editModePermanent = false;
    bool m_editModeReplace = false;
    int m_cursorType = 0;
    int m_cursorStyles[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int m_selectBlockOptions = 15;
    bool m_noBeep = false;
    int m_userColAction = 0;
    bool m_dAutoCellTypes = true;
    int m_backColorStyle = 0;
    int m_selBackColor = -1; // -1: the style's own
    int m_textTip = 0;
    int m_refStyle = 0;
    int m_actionKeys[3] = {0, 0, 0};
    int m_actionShift[3] = {0, 0, 0};
};

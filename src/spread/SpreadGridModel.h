#pragma once
// The data behind SpreadGrid: cell texts in a compact store, cell formats
// as sparse layers (whole sheet, column, row, cell) where the latest setting
// that covers a cell wins. While quiet (the grid's redraw switch off) nothing
// is emitted and the views keep the shape they were last told; publish()
// tells them everything at once.

#include "SpreadGridCells.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>

#include <array>
#include <optional>
#include <vector>

class SpreadModel : public QAbstractTableModel
{
  public:
    enum Prop {
        Lock,
        ForeColor,
        CellType,
        DecPlaces,
        ShowSep,
        NumMax,
        NumMin,
        HAlign,
        VAlign,
        NegRed,
        FontSize,
        PropCount
    };

    explicit SpreadModel(QObject* parent = nullptr);

    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    void setCols(int cols);
    void setRows(int rows);

    bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // Tells the views the current shape and content. Answers whether the
    // column count changed (the views were reset).
    bool publish();

    // Coordinates as the grid gives them (row 0 headers, column 0 row numbers).
    void setText(int col, int row, QAnyStringView text)
    {
        // A fill's data cell with redraw off costs the store's work alone.
        if (m_quiet && col >= 1 && row >= 1 && col <= m_cols && row <= m_rows) {
            m_cells.set(col, row, text);
            m_dirty = true;
            return;
        }
        setAnyText(col, row, text);
    }
    QString text(int col, int row) const;
    bool isCell(int col, int row) const { return col >= 1 && row >= 1 && col <= m_cols && row <= m_rows; }
    // A data cell's text; valid until the next change of the grid.
    QAnyStringView cellText(int col, int row) const { return m_cells.get(col, row); }
    QString displayText(int col, int row) const;
    // The value of a number cell, when its text is a number within its limits.
    std::optional<double> numberValue(int col, int row) const;

    // col or row -1: all columns or rows. A setting for a row or column beyond
    // the sheet is not kept.
    void setProp(int col, int row, Prop prop, double value);
    double prop(int col, int row, Prop prop) const;

    void setOddEvenColors(int oddBack, int oddFore, int evenBack, int evenFore);
    void setBaseFont(const QFont& font);

    // Reorders the data rows; answers old row -> new row (1-based, index 0 unused).
    std::vector<int> sortRows(int col, Qt::SortOrder order);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QColor toColor(int rgb) { return QColor(rgb & 0xff, (rgb >> 8) & 0xff, (rgb >> 16) & 0xff); }

  private:
    struct Slot
    {
        double value = 0;
        quint32 seq = 0; // 0: never set
    };

    static quint64 rowKey(int row, Prop prop) { return (quint64(row) << 8) | prop; }
    static quint64 cellKey(int col, int row, Prop prop)
    {
        return (quint64(row) << 32) | (quint64(col) << 8) | prop;
    }
    static int keyRow(quint64 key, bool cell) { return int(cell ? key >> 32 : key >> 8); }
    void setAnyText(int col, int row, QAnyStringView text);
    void pruneRowsAbove(int rows);
    void changed(int col, int row);
    QVariant foreground(int col, int row) const;
    QVariant alignment(int col, int row) const;
    QVariant font(int col, int row) const;
    static QString columnLetters(int col);
    static bool hasSymbol(const QString& text);
    static QStringList symbolFamilies(const QFont& font);

    int m_cols = 0;
    int m_rows = 0;
    int m_pubCols = 0;
    int m_pubRows = 0;
    bool m_quiet = false;
    bool m_dirty = false;
    SpreadCellStore m_cells;
    std::vector<QString> m_colHeaders; // [0] the corner
    QHash<int, QString> m_rowHeaders;  // row-number column texts that were set

    quint32 m_seq = 0;
    std::array<Slot, PropCount> m_sheet{};
    std::vector<std::array<Slot, PropCount>> m_colProps; // [0] the row-number column
    QHash<quint64, Slot> m_rowProps;
    QHash<quint64, Slot> m_cellProps;

    bool m_oddEven = false;
    QColor m_oddBack, m_oddFore, m_evenBack, m_evenFore;
    QFont m_baseFont;
};

/*
 * Presents the cell store, the headers and layered cell settings as a Qt table model, addressed by
 * 1-based col and row, where 0 names a header line and -1 a whole column, a whole row or the
 * sheet. In quiet mode, changes only mark the model dirty. Views see the published counts
 * m_pubRows and m_pubCols until publish() catches them up with a reset or row insertions or
 * removals, plus change signals. A setting is looked up as the most recently set of the sheet,
 * column, row and cell layers, falling back to Defaults.
 */
#include "SpreadGridModel.h"

#include <QBrush>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Defaults[SpreadModel::PropCount] = {
    0,            // Lock
    -1,           // ForeColor: none
    1,            // CellType: edit
    2,            // DecPlaces
    0,            // ShowSep
    99999999999,  // NumMax
    -99999999999, // NumMin
    -1,           // HAlign: by cell type
    0,            // VAlign: top
    0,            // NegRed
    0,            // FontSize: the grid font
};

constexpr int NumberType = 13;

// Inserts a comma every three digits leftward from the decimal point, never before a leading
// minus; e.g. -1234567.5 becomes -1,234,567.5.
QString withSeparators(const QString& number)
{
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const qsizetype intEnd = point < 0 ? number.size() : point;
    const qsizetype intStart = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString result = number;
    for (qsizetype i = intEnd - 3; i > intStart; i -= 3)
        result.insert(i, QLatin1Char(','));
    return result;
}

std::optional<double> parseNumber(QAnyStringView cell)
{
    QString text = cell.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

SpreadModel::SpreadModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Slot 0 belongs to column 0, the row headers, so both vectors are indexed by 1-based column.
    m_colHeaders.resize(1);
    m_colProps.resize(1);
}

void SpreadModel::setCols(int cols)
{
    if (cols == m_cols)
        return;
    if (cols < m_cols)
        m_cells.truncateCols(cols);
    m_cols = cols;
    m_colHeaders.resize(size_t(cols) + 1);
    m_colProps.resize(size_t(cols) + 1);
    for (auto it = m_cellProps.begin(); it != m_cellProps.end();) {
        // Cell keys hold the column in bits 8 to 31, so settings of cut columns are erased here.
        if (int((it.key() >> 8) & 0xffffff) > cols)
            it = m_cellProps.erase(it);
        else
            ++it;
    }
    if (m_quiet) {
        m_dirty = true;
        return;
    }
    beginResetModel();
    m_pubCols = m_cols;
    m_pubRows = m_rows;
    endResetModel();
}

void SpreadModel::setRows(int rows)
{
    if (rows == m_rows)
        return;
    const int old = m_rows;
    // Row changes are announced right away only outside quiet mode and while there are columns;
    // otherwise publish() catches views up.
    const bool announce = !m_quiet && m_cols > 0;
    if (announce) {
        if (rows < old)
            beginRemoveRows(QModelIndex(), rows, old - 1);
        else
            beginInsertRows(QModelIndex(), old, rows - 1);
    }
    m_cells.setRows(rows);
    m_rows = rows;
    if (rows < old)
        pruneRowsAbove(rows);
    if (m_quiet) {
        m_dirty = true;
        return;
    }
    m_pubRows = m_rows;
    if (announce) {
        if (rows < old)
            endRemoveRows();
        else
            endInsertRows();
    }
}

void SpreadModel::pruneRowsAbove(int rows)
{
    for (auto it = m_rowHeaders.begin(); it != m_rowHeaders.end();)
        it = it.key() > rows ? m_rowHeaders.erase(it) : std::next(it);
    // With no rows left, every cell setting goes, and only row settings whose key row is 0 stay.
    if (rows == 0) {
        m_cellProps.clear();
        for (auto it = m_rowProps.begin(); it != m_rowProps.end();)
            it = keyRow(it.key(), false) > 0 ? m_rowProps.erase(it) : std::next(it);
        return;
    }
    for (auto it = m_cellProps.begin(); it != m_cellProps.end();)
        it = keyRow(it.key(), true) > rows ? m_cellProps.erase(it) : std::next(it);
    for (auto it = m_rowProps.begin(); it != m_rowProps.end();)
        it = keyRow(it.key(), false) > rows ? m_rowProps.erase(it) : std::next(it);
}

bool SpreadModel::publish()
{
    // Returns true only when a column change forced a reset. Otherwise rows are inserted or
    // removed to match, and then every cell and header is reported changed, because quiet edits
    // were not tracked one by one.
    if (!m_dirty)
        return false;
    m_dirty = false;
    if (m_pubCols != m_cols) {
        beginResetModel();
        m_pubCols = m_cols;
        m_pubRows = m_rows;
        endResetModel();
        return true;
    }
    if (m_pubRows > m_rows) {
        beginRemoveRows(QModelIndex(), m_rows, m_pubRows - 1);
        m_pubRows = m_rows;
        endRemoveRows();
    } else if (m_pubRows < m_rows) {
        const int first = m_pubRows;
        beginInsertRows(QModelIndex(), first, m_rows - 1);
        m_pubRows = m_rows;
        endInsertRows();
    }
    if (m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
    if (m_cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
    if (m_rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    return false;
}

void SpreadModel::changed(int col, int row)
{
    if (m_quiet) {
        m_dirty = true;
        return;
    }
    // 0 names a header line and -1 means all of it; e.g. (-1, 0) updates every column header and
    // (3, -1) every cell of column 3. Signals use only the published size.
    if (row == 0 || col == 0) {
        if (row == 0 && col != 0 && m_pubCols > 0)
            emit headerDataChanged(Qt::Horizontal, col < 0 ? 0 : col - 1, col < 0 ? m_pubCols - 1 : col - 1);
        if (col == 0 && row != 0 && m_pubRows > 0)
            emit headerDataChanged(Qt::Vertical, row < 0 ? 0 : row - 1, row < 0 ? m_pubRows - 1 : row - 1);
        return;
    }
    if (m_pubRows == 0 || m_pubCols == 0)
        return;
    const int top = row < 0 ? 0 : row - 1;
    const int bottom = row < 0 ? m_pubRows - 1 : row - 1;
    const int left = col < 0 ? 0 : col - 1;
    const int right = col < 0 ? m_pubCols - 1 : col - 1;
    // A cell beyond what views have been shown is not signalled; publish() reports it later.
    if (bottom >= m_pubRows || right >= m_pubCols)
        return;
    emit dataChanged(index(top, left), index(bottom, right));
}

void SpreadModel::setAnyText(int col, int row, QAnyStringView text)
{
    if (col < 0 || row < 0 || col > m_cols || row > m_rows)
        return;
    if (row == 0) {
        m_colHeaders[size_t(col)] = text.toString();
    } else if (col == 0) {
        // Row headers are kept in a map, only for rows whose header was set.
        m_rowHeaders.insert(row, text.toString());
    } else {
        m_cells.set(col, row, text);
    }
    changed(col, row);
}

QString SpreadModel::text(int col, int row) const
{
    if (col < 0 || row < 0 || col > m_cols || row > m_rows)
        return QString();
    if (row == 0) {
        const QString& header = m_colHeaders[size_t(col)];
        // An unset column header shows letters, e.g. AB for column 28.
        return header.isNull() && col > 0 ? columnLetters(col) : header;
    }
    if (col == 0)
        return m_rowHeaders.value(row, QString::number(row));
    return cellText(col, row).toString();
}

std::optional<double> SpreadModel::numberValue(int col, int row) const
{
    const std::optional<double> value = parseNumber(cellText(col, row));
    // A number outside the cell's NumMin to NumMax range counts as no number, so a number cell
    // then shows blank and sorts among the texts.
    if (!value || *value > prop(col, row, NumMax) || *value < prop(col, row, NumMin))
        return std::nullopt;
    return value;
}

QString SpreadModel::displayText(int col, int row) const
{
    if (int(prop(col, row, CellType)) != NumberType)
        return cellText(col, row).toString();
    const std::optional<double> value = numberValue(col, row);
    if (!value)
        return QString();
    QString text = QString::number(*value, 'f', int(prop(col, row, DecPlaces)));
    // A value that rounds to zero, e.g. -0.001 with 2 places giving -0.00, loses its minus sign.
    if (text.startsWith(QLatin1Char('-')) &&
        text.count(QLatin1Char('0')) + text.count(QLatin1Char('.')) == text.size() - 1)
        text.remove(0, 1); // no "-0"
    return prop(col, row, ShowSep) != 0 ? withSeparators(text) : text;
}

void SpreadModel::setProp(int col, int row, Prop prop, double value)
{
    // A row or column beyond the sheet has nothing to keep a setting for.
    if (row > m_rows || col > m_cols)
        return;
    // Each setting takes the next sequence number, so whichever layer was set last wins in prop(),
    // however general it is.
    const Slot slot{value, ++m_seq};
    if (col == -1 && row == -1)
        m_sheet[prop] = slot;
    else if (row == -1)
        m_colProps[size_t(col)][prop] = slot;
    else if (col == -1)
        m_rowProps.insert(rowKey(row, prop), slot);
    else
        m_cellProps.insert(cellKey(col, row, prop), slot);
    changed(col, row);
}

double SpreadModel::prop(int col, int row, Prop prop) const
{
    Slot best;
    auto consider = [&best](const Slot& s) {
        if (s.seq > best.seq)
            best = s;
    };
    // Data cells consult all four layers. A header skips the sheet layer and sees only the
    // settings of its own header line (column 0 or row 0) and of its own cell.
    if (row != 0 && col != 0)
        consider(m_sheet[prop]);
    if (row != 0 && col >= 0 && size_t(col) < m_colProps.size())
        consider(m_colProps[size_t(col)][prop]);
    if (col != 0 && row >= 0 && !m_rowProps.isEmpty())
        consider(m_rowProps.value(rowKey(row, prop)));
    if (col >= 0 && row >= 0 && !m_cellProps.isEmpty())
        consider(m_cellProps.value(cellKey(col, row, prop)));
    // seq 0 marks a slot that was never set, so with no layer set the default applies.
    return best.seq ? best.value : Defaults[prop];
}

void SpreadModel::setOddEvenColors(int oddBack, int oddFore, int evenBack, int evenFore)
{
    m_oddEven = true;
    m_oddBack = toColor(oddBack);
    m_oddFore = toColor(oddFore);
    m_evenBack = toColor(evenBack);
    m_evenFore = toColor(evenFore);
    // The colors apply to all cells, so every cell is reported changed.
    changed(-1, -1);
}

void SpreadModel::setBaseFont(const QFont& font)
{
    // No signal is sent: the font shows the next time views ask for fonts.
    m_baseFont = font;
}

std::vector<int> SpreadModel::sortRows(int col, Qt::SortOrder order)
{
    struct Key
    {
        std::optional<double> number;
        QString text;
        int row;
    };
    // Returns newRowOf, the new row of each old row from index 1, which then reorders the store
    // and the row parts of the setting keys. A number column sorts by range-checked values, and
    // other columns by any text that parses as a number.
    const bool numberCells = int(prop(col, -1, CellType)) == NumberType;
    std::vector<Key> keys;
    keys.reserve(size_t(m_rows));
    for (int r = 1; r <= m_rows; ++r) {
        const QAnyStringView t = cellText(col, r);
        keys.push_back({numberCells ? numberValue(col, r) : parseNumber(t), t.toString(), r});
    }
    // Numbers before texts, numbers by value; blanks count as the smallest text.
    auto less = [](const Key& a, const Key& b) {
        if (a.number && b.number)
            return *a.number < *b.number;
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value();
        const int c = a.text.compare(b.text, Qt::CaseInsensitive);
        // Texts are compared without case first, then with case to order texts differing only in
        // case; e.g. "ABC" comes before "abc".
        return c != 0 ? c < 0 : a.text < b.text;
    };
    // The sort is stable and descending order only flips the comparison, so rows with equal keys
    // keep their old order either way.
    if (order == Qt::AscendingOrder)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [&less](const Key& a, const Key& b) { return less(b, a); });

    // E.g. sorted keys of rows 3, 1, 2 give newRowOf[3] = 1, newRowOf[1] = 2 and newRowOf[2] = 3.
    std::vector<int> newRowOf(size_t(m_rows) + 1, 0);
    for (int i = 0; i < m_rows; ++i)
        newRowOf[size_t(keys[size_t(i)].row)] = i + 1;

    // Views are told of the move only when they already show every row; otherwise publish()
    // refreshes them later.
    const bool announce = !m_quiet && m_pubRows == m_rows;
    if (announce)
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    m_cells.permuteRows(newRowOf);
    QHash<quint64, Slot> cellProps;
    for (auto it = m_cellProps.cbegin(); it != m_cellProps.cend(); ++it) {
        const int r = keyRow(it.key(), true);
        const quint64 rest = it.key() & 0xffffffffu;
        // Cell keys hold the row above bit 32, so only that part is replaced; keys of row 0, the
        // column headers, stay as they are.
        cellProps.insert(r == 0 ? it.key() : (quint64(newRowOf[size_t(r)]) << 32) | rest, it.value());
    }
    m_cellProps.swap(cellProps);
    QHash<quint64, Slot> rowProps;
    for (auto it = m_rowProps.cbegin(); it != m_rowProps.cend(); ++it) {
        const int r = keyRow(it.key(), false);
        const quint64 prop = it.key() & 0xff;
        // Row keys hold the row above the low byte, which is the setting.
        rowProps.insert(r == 0 ? it.key() : (quint64(newRowOf[size_t(r)]) << 8) | prop, it.value());
    }
    m_rowProps.swap(rowProps);

    if (announce) {
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // Persistent indexes, such as the current cell, follow their rows to the new positions.
        for (const QModelIndex& i : from)
            to << index(newRowOf[size_t(i.row() + 1)] - 1, i.column());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        m_dirty = true;
    }
    return newRowOf;
}

int SpreadModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_pubRows;
}

int SpreadModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_pubCols;
}

QVariant SpreadModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    if (!isCell(col, row))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(col, row);
    case Qt::EditRole:
        return cellText(col, row).toString();
    case Qt::ForegroundRole:
        return foreground(col, row);
    case Qt::BackgroundRole:
        if (m_oddEven)
            return QBrush(row % 2 ? m_oddBack : m_evenBack);
        return QVariant();
    case Qt::TextAlignmentRole:
        return alignment(col, row);
    case Qt::FontRole:
        return font(col, row);
    default:
        return QVariant();
    }
}

QVariant SpreadModel::foreground(int col, int row) const
{
    // A negative number shown in red outranks any ForeColor, which in turn outranks the odd and
    // even colors.
    if (prop(col, row, NegRed) != 0 && int(prop(col, row, CellType)) == NumberType) {
        const std::optional<double> value = numberValue(col, row);
        if (value && *value < 0)
            return QBrush(QColor(255, 0, 0));
    }
    const int fore = int(prop(col, row, ForeColor));
    if (fore >= 0)
        return QBrush(toColor(fore));
    if (m_oddEven)
        return QBrush(row % 2 ? m_oddFore : m_evenFore);
    return QVariant();
}

QVariant SpreadModel::alignment(int col, int row) const
{
    int h = int(prop(col, row, HAlign));
    // HAlign below 0 picks by cell type: number cells go right, others left.
    if (h < 0)
        h = int(prop(col, row, CellType)) == NumberType ? 1 : 0;
    const Qt::Alignment horizontal = h == 1 ? Qt::AlignRight : h == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    const int v = int(prop(col, row, VAlign));
    const Qt::Alignment vertical = v == 1 ? Qt::AlignBottom : v == 2 ? Qt::AlignVCenter : Qt::AlignTop;
    return QVariant::fromValue(int(horizontal | vertical));
}

QVariant SpreadModel::font(int col, int row) const
{
    const double size = prop(col, row, FontSize);
    // A FontSize of 0 or below leaves the view's own font.
    if (size <= 0)
        return QVariant();
    QFont f = m_baseFont;
    f.setPointSizeF(size);
    return f;
}

bool SpreadModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Locked cells refuse edits here as well, not only through flags().
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    setText(index.column() + 1, index.row() + 1, value.toString());
    return true;
}

Qt::ItemFlags SpreadModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only a Lock value of exactly 0 leaves a cell editable.
    if (prop(index.column() + 1, index.row() + 1, Lock) == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant SpreadModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool horizontal = orientation == Qt::Horizontal;
    // The bounds use the published counts, so views are never given sections that publish() has
    // not announced.
    if (section < 0 || section >= (horizontal ? m_pubCols : m_pubRows))
        return QVariant();
    const int col = horizontal ? section + 1 : 0;
    const int row = horizontal ? 0 : section + 1;
    switch (role) {
    case Qt::DisplayRole:
        return text(col, row);
    case Qt::FontRole: {
        // Headers in the grid's font and size, not the header view's own.
        const QVariant own = font(col, row);
        QFont f = own.isValid() ? own.value<QFont>() : m_baseFont;
        // The symbol families come first, with the grid font's own families after them to fall
        // back on.
        if (hasSymbol(text(col, row)))
            f.setFamilies(symbolFamilies(f));
        return f;
    }
    case Qt::ForegroundRole: {
        const int fore = int(prop(col, row, ForeColor));
        return fore >= 0 ? QVariant(QBrush(toColor(fore))) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(int(Qt::AlignCenter));
    default:
        return QVariant();
    }
}

// A header such as "☏" is a symbol that the grid's text font may lack, or draw as a small
// mark of its own: it comes from a symbol font of the platform, at the grid's size.
bool SpreadModel::hasSymbol(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Symbol_Other; });
}

QStringList SpreadModel::symbolFamilies(const QFont& font)
{
    QStringList families = {QStringLiteral("Segoe UI Symbol"), QStringLiteral("DejaVu Sans")};
    families += font.families().isEmpty() ? QStringList{font.family()} : font.families();
    return families;
}

QString SpreadModel::columnLetters(int col)
{
    QString letters;
    // Bijective base 26: subtracting 1 at each step makes 26 the single letter Z and 27 the pair
    // AA.
    for (int n = col; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

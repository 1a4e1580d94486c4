/*
 * Holds text records in one of two modes that share the cursor (m_cursor, m_committed) and the
 * value spans into m_text. In its own mode, fields are appended before Open, AddNew and SetValue
 * fill records as offset and length spans into one shared buffer, and UpdateBatch makes them
 * visible. In the in-place mode OpenInPlace takes borrowed rows; each cursor move calls
 * readCurrent, which fetches the row once and measures its values, and decodedValue turns a value
 * into text only when it is first read. Close clears both modes and keeps only the fields.
 */
#include "Recordset.h"

#include <algorithm>
#include <cstring>

QString Recordset::Version()
{
    return QStringLiteral("2.81.1117.0");
}

void Recordset::AppendField(const QString& name, int /*type*/, int definedSize, int /*attributes*/)
{
    // Fields are fixed once open; a late append is ignored.
    if (m_open)
        return;
    // With two fields of one name, lookup by name finds the first, as the components do.
    if (!m_index.contains(name))
        m_index.insert(name, static_cast<int>(m_names.size()));
    m_names.append(name);
    m_sizes.push_back(definedSize);
}

int Recordset::FieldDefinedSize(int index) const
{
    return index >= 0 && index < static_cast<int>(m_sizes.size()) ? m_sizes[static_cast<size_t>(index)] : 0;
}

void Recordset::Open()
{
    // Reopening drops all records but keeps the fields.
    Close();
    m_open = true;
}

void Recordset::OpenInPlace(std::shared_ptr<const void> owner, int rows, RowReader readRow, Decoder decode)
{
    Open();
    // Holding the owner keeps the row bytes alive until Close releases it.
    m_owner = std::move(owner);
    m_readRow = std::move(readRow);
    m_decode = std::move(decode);
    // All rows count as committed at once, and a negative count becomes 0 rows.
    m_added = m_committed = std::max(rows, 0);
    m_rowTable.assign(static_cast<size_t>(m_committed), nullptr);
    m_rowsRead = 0;
    MoveFirst();
}

void Recordset::Close()
{
    m_open = false;
    m_values.clear();
    m_values.shrink_to_fit();
    m_text.clear();
    m_text.shrink_to_fit();
    m_readRow = nullptr;
    m_rowTable.clear();
    m_rowTable.shrink_to_fit();
    m_rowsRead = 0;
    m_decode = nullptr;
    m_owner.reset();
    m_current.clear();
    m_currentRow = -1;
    m_added = m_committed = 0;
    m_cursor = -1;
}

void Recordset::Reserve(int records)
{
    if (records > 0) {
        // For 1000 records of 4 fields: 4000 spans and room for 24000 text units, about six per
        // value.
        m_values.reserve(static_cast<size_t>(records) * static_cast<size_t>(m_names.size()));
        m_text.reserve(static_cast<size_t>(records) * static_cast<size_t>(m_names.size()) * 6);
    }
}

void Recordset::AddNew()
{
    // Ignored when closed or in the in-place mode.
    if (!m_open || m_owner)
        return;
    // One empty span per field; m_added counts records including those not yet committed.
    m_values.resize(m_values.size() + static_cast<size_t>(m_names.size()));
    m_cursor = m_added++;
}

void Recordset::SetValue(int index, QStringView value)
{
    if (m_cursor < 0 || index < 0 || index >= FieldCount() || m_owner)
        return;
    // A value written again leaves its old text unused in the buffer; values are written once.
    Span& span = m_values[static_cast<size_t>(m_cursor) * static_cast<size_t>(FieldCount()) + static_cast<size_t>(index)];
    // Spans hold offsets, not pointers, so a growing m_text never invalidates them.
    span.offset = static_cast<quint32>(m_text.size());
    span.length = static_cast<quint32>(value.size());
    m_text.insert(m_text.end(), value.utf16(), value.utf16() + value.size());
}

void Recordset::UpdateBatch(int /*affect*/)
{
    // Only committed records count for RecordCount, Eof and the cursor.
    m_committed = m_added;
}

void Recordset::MoveFirst()
{
    m_cursor = m_committed > 0 ? 0 : -1;
    readCurrent();
}

void Recordset::MoveNext()
{
    // The cursor stops one past the last record, where Eof is true.
    if (m_cursor >= 0 && m_cursor < m_committed)
        ++m_cursor;
    readCurrent();
}

// Rows read in place: the current row's values are measured when the cursor reaches it,
// and the text buffer is given room for all of them, so that the text of a value decoded
// later never moves the text of one read before.
void Recordset::readCurrent()
{
    if (!m_owner || Eof() || m_currentRow == m_cursor)
        return;
    const size_t fields = m_names.size();
    m_current.resize(fields);
    // The cursor only moves to the first or the next record, so rows are reached in order; a later
    // MoveFirst reuses the table.
    if (m_cursor == m_rowsRead)
        m_rowTable[static_cast<size_t>(m_rowsRead++)] = m_readRow(m_cursor);
    const char* const* row = m_rowTable[static_cast<size_t>(m_cursor)];
    size_t total = 0;
    for (size_t i = 0; i < fields; ++i) {
        InPlaceValue& v = m_current[i];
        // A null row gives every field a null value of length 0.
        v.bytes = row ? row[i] : nullptr;
        v.decoded = false;
        unsigned char high = 0;
        size_t n = 0;
        if (v.bytes) {
            n = std::strlen(v.bytes);
            for (size_t k = 0; k < n; ++k)
                high |= static_cast<unsigned char>(v.bytes[k]);
            // Trailing blanks are below 128 too, so cutting them never changes the ASCII answer:
            // "ab " has length 2 and is ASCII.
            while (n > 0 && v.bytes[n - 1] == ' ')
                --n;
        }
        v.length = static_cast<quint32>(n);
        v.ascii = high < 0x80;
        total += n;
    }
    m_values.assign(fields, Span{});
    m_text.clear();
    // At most one unit per byte: values of 3, 0 and 5 bytes reserve 9 units, so decoding never
    // reallocates and earlier views stay valid.
    m_text.reserve(total + 1); // a decoder may use one unit more while it works
    m_currentRow = m_cursor;
}

QStringView Recordset::decodedValue(int index) const
{
    InPlaceValue& v = m_current[static_cast<size_t>(index)];
    Span& span = m_values[static_cast<size_t>(index)];
    if (!v.decoded) {
        // Each value of the current row is decoded once; a second read returns the same span.
        span.offset = static_cast<quint32>(m_text.size());
        if (v.ascii)
            m_text.insert(m_text.end(), v.bytes, v.bytes + v.length);
        else
            m_decode(v.bytes, v.length, m_text);
        span.length = static_cast<quint32>(m_text.size()) - span.offset;
        v.decoded = true;
    }
    return QStringView(m_text.data() + span.offset, span.length);
}

QStringView Recordset::ValueView(int index) const
{
    if (Eof() || index < 0 || index >= FieldCount())
        return {};
    if (m_owner)
        return decodedValue(index);
    // Row-major: record 2 of 3 fields, field 1, is span 7.
    const Span& span = m_values[static_cast<size_t>(m_cursor) * static_cast<size_t>(FieldCount()) +
                                static_cast<size_t>(index)];
    return QStringView(m_text.data() + span.offset, span.length);
}

QAnyStringView Recordset::ValueText(int index) const
{
    if (m_owner && !Eof() && index >= 0 && index < FieldCount()) {
        const InPlaceValue& v = m_current[static_cast<size_t>(index)];
        // An empty value is given a non-null empty string as its pointer.
        if (v.ascii)
            return QLatin1StringView(v.length ? v.bytes : "", static_cast<qsizetype>(v.length));
    }
    return ValueView(index);
}

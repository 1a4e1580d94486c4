/*
 * Implements the recordset in two modes. Filled records: AppendField defines the columns, AddNew
 * and SetValue write spans into one shared char16_t buffer, and UpdateBatch makes the records
 * visible to the cursor. In-place records: OpenInPlace takes borrowed rows, and only the current
 * row is decoded into the buffer, replacing the one before. Both modes read through ValueView,
 * which finds the current record's span.
 */
#include "Recordset.h"

QString Recordset::Version()
{
    return QStringLiteral("2.81.1117.0");
}

void Recordset::AppendField(const QString& name, int /*type*/, int definedSize, int /*attributes*/)
{
    // Fields are fixed once the recordset is open; an append then is ignored.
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
    // Open always starts empty: records, rows and owner of an earlier opening are dropped.
    Close();
    m_open = true;
}

void Recordset::OpenInPlace(std::shared_ptr<const void> owner, std::vector<const char* const*> rows,
                            Decoder decode)
{
    Open();
    m_owner = std::move(owner);
    m_rows = std::move(rows);
    m_decode = std::move(decode);
    // All in-place rows count as added and committed at once.
    m_added = m_committed = static_cast<int>(m_rows.size());
    MoveFirst();
}

void Recordset::Close()
{
    m_open = false;
    m_values.clear();
    // shrink_to_fit also gives back the memory of a large result, not just its contents.
    m_values.shrink_to_fit();
    m_text.clear();
    m_text.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_decode = nullptr;
    m_owner.reset();
    // -1 makes the next decodeCurrent decode even the row it held last.
    m_decodedRow = -1;
    m_added = m_committed = 0;
    m_cursor = -1;
}

void Recordset::Reserve(int records)
{
    if (records > 0) {
        m_values.reserve(static_cast<size_t>(records) * static_cast<size_t>(m_names.size()));
        // The text reservation allows six UTF-16 units per value.
        m_text.reserve(static_cast<size_t>(records) * static_cast<size_t>(m_names.size()) * 6);
    }
}

void Recordset::AddNew()
{
    // A closed recordset and one reading rows in place take no records of their own.
    if (!m_open || m_owner)
        return;
    // New spans are zero, so a field that is never written reads as empty text.
    m_values.resize(m_values.size() + static_cast<size_t>(m_names.size()));
    // The cursor points at the new record for SetValue. Eof stays true there until UpdateBatch
    // raises m_committed past it.
    m_cursor = m_added++;
}

void Recordset::SetValue(int index, QStringView value)
{
    if (m_cursor < 0 || index < 0 || index >= FieldCount() || m_owner)
        return;
    // A value written again leaves its old text unused in the buffer; values are written once.
    Span& span = m_values[static_cast<size_t>(m_cursor) * static_cast<size_t>(FieldCount()) + static_cast<size_t>(index)];
    span.offset = static_cast<quint32>(m_text.size());
    span.length = static_cast<quint32>(value.size());
    m_text.insert(m_text.end(), value.utf16(), value.utf16() + value.size());
}

void Recordset::UpdateBatch(int /*affect*/)
{
    // Commits every record added since Open; the argument is ignored.
    m_committed = m_added;
}

void Recordset::MoveFirst()
{
    // With no committed records the cursor stays at -1, so Eof is true.
    m_cursor = m_committed > 0 ? 0 : -1;
    decodeCurrent();
}

void Recordset::MoveNext()
{
    // Stops one past the last record, where Eof is true; a cursor at -1 does not move.
    if (m_cursor >= 0 && m_cursor < m_committed)
        ++m_cursor;
    decodeCurrent();
}

// Rows read in place: the current row's values are decoded into the text buffer, which
// then holds that row alone (its spans are the first FieldCount() entries).
void Recordset::decodeCurrent()
{
    // Nothing to do for filled records, past the end, or when the current row is decoded already.
    if (!m_owner || Eof() || m_decodedRow == m_cursor)
        return;
    const size_t fields = m_names.size();
    // Only the current row's spans are kept, so ValueView reads record 0 in this mode.
    m_values.resize(fields);
    m_text.clear();
    const char* const* row = m_rows[static_cast<size_t>(m_cursor)];
    for (size_t i = 0; i < fields; ++i) {
        Span& span = m_values[i];
        span.offset = static_cast<quint32>(m_text.size());
        // A null or empty byte string gives an empty span without calling the decoder.
        if (row[i] && *row[i])
            m_decode(row[i], m_text);
        // The length is whatever the decoder appended for this field.
        span.length = static_cast<quint32>(m_text.size()) - span.offset;
    }
    m_decodedRow = m_cursor;
}

QStringView Recordset::ValueView(int index) const
{
    if (Eof() || index < 0 || index >= FieldCount())
        return {};
    // Reading in place, the one decoded row sits at record 0.
    const size_t record = m_owner ? 0 : static_cast<size_t>(m_cursor);
    const Span& span = m_values[record * static_cast<size_t>(FieldCount()) + static_cast<size_t>(index)];
    return QStringView(m_text.data() + span.offset, span.length);
}

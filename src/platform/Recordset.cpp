#include "Recordset.h"

QString Recordset::Version()
{
    return QStringLiteral("2.81.1117.0");
}

void Recordset::AppendField(const QString& name, int /*type*/, int definedSize, int /*attributes*/)
{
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
    m_open = true;
    m_values.clear();
    m_text.clear();
    m_added = m_committed = 0;
    m_cursor = -1;
}

void Recordset::Close()
{
    m_open = false;
    m_values.clear();
    m_values.shrink_to_fit();
    m_text.clear();
    m_text.shrink_to_fit();
    m_added = m_committed = 0;
    m_cursor = -1;
}

void Recordset::Reserve(int records)
{
    if (records > 0) {
        m_values.reserve(static_cast<size_t>(records) * static_cast<size_t>(m_names.size()));
        m_text.reserve(static_cast<size_t>(records) * static_cast<size_t>(m_names.size()) * 6);
    }
}

void Recordset::AddNew()
{
    if (!m_open)
        return;
    m_values.resize(m_values.size() + static_cast<size_t>(m_names.size()));
    m_cursor = m_added++;
}

void Recordset::SetValue(int index, QStringView value)
{
    if (m_cursor < 0 || index < 0 || index >= FieldCount())
        return;
    // A value written again leaves its old text unused in the buffer; values are written once.
    Span& span = m_values[static_cast<size_t>(m_cursor) * static_cast<size_t>(FieldCount()) + static_cast<size_t>(index)];
    span.offset = static_cast<quint32>(m_text.size());
    span.length = static_cast<quint32>(value.size());
    m_text.insert(m_text.end(), value.utf16(), value.utf16() + value.size());
}

void Recordset::UpdateBatch(int /*affect*/)
{
    m_committed = m_added;
}

void Recordset::MoveFirst()
{
    m_cursor = m_committed > 0 ? 0 : -1;
}

void Recordset::MoveNext()
{
    if (m_cursor >= 0 && m_cursor < m_committed)
        ++m_cursor;
}

QStringView Recordset::ValueView(int index) const
{
    if (Eof() || index < 0 || index >= FieldCount())
        return {};
    const Span& span =
        m_values[static_cast<size_t>(m_cursor) * static_cast<size_t>(FieldCount()) + static_cast<size_t>(index)];
    return QStringView(m_text.data() + span.offset, span.length);
}

#pragma once
// In-memory recordset with the operations the program uses of the data-access
// components' Recordset: text fields appended before Open, records added and
// committed in one batch, a forward cursor, values by name or zero-based index.
// The texts of all records share one buffer, so a large result costs no
// allocation per value. A recordset can instead read its records in place from
// rows of bytes someone else keeps (a client library's stored result): it then
// shares ownership of them and decodes a record only when the cursor reaches it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

class Recordset
{
public:
    static constexpr int adStateClosed = 0;
    static constexpr int adStateOpen = 1;
    static constexpr int adAffectAll = 4;
    static constexpr int adVarWChar = 8;

    // Version the recordset answers in place of the installed components' registry entry.
    static QString Version();

    // Fields.Append: only before Open. Names may contain a point (table.name).
    void AppendField(const QString& name, int type = adVarWChar, int definedSize = 0, int attributes = -1);
    void Open();
    // Opens the recordset on rows read in place: each row FieldCount() NUL-terminated byte
    // strings (null for no value), kept alive by owner for as long as the recordset needs
    // them. decode appends the text of a non-empty value to the buffer it is given. Such a
    // recordset takes no records of its own.
    using Decoder = std::function<void(const char* bytes, std::vector<char16_t>& text)>;
    void OpenInPlace(std::shared_ptr<const void> owner, std::vector<const char* const*> rows, Decoder decode);
    void Close();
    int State() const { return m_open ? adStateOpen : adStateClosed; }

    void AddNew();
    // Writes a field of the record added last.
    void SetValue(int index, QStringView value);
    void UpdateBatch(int affect = adAffectAll);

    int RecordCount() const { return m_committed; }
    int FieldCount() const { return static_cast<int>(m_names.size()); }
    QString FieldName(int index) const { return m_names.value(index); }
    int FieldDefinedSize(int index) const;
    // Reserves room for the given number of records before a bulk fill.
    void Reserve(int records);

    void MoveFirst();
    void MoveNext();
    bool Eof() const { return m_cursor < 0 || m_cursor >= m_committed; }

    // Value of the current record; an unknown name or index, or no current record, gives empty text.
    QString Value(int index) const { return ValueView(index).toString(); }
    QString Value(const QString& name) const { return Value(FieldIndex(name)); }
    // The same without a copy; valid until the recordset changes or its cursor moves.
    QStringView ValueView(int index) const;
    int FieldIndex(const QString& name) const { return m_index.value(name, -1); }

private:
    QStringList m_names;
    std::vector<int> m_sizes;
    QHash<QString, int> m_index;
    struct Span
    {
        quint32 offset = 0;
        quint32 length = 0;
    };
    std::vector<Span> m_values; // row-major, FieldCount() per record
    std::vector<char16_t> m_text;
    // Rows read in place, and the text of the current one.
    std::shared_ptr<const void> m_owner;
    std::vector<const char* const*> m_rows;
    Decoder m_decode;
    int m_decodedRow = -1;
    void decodeCurrent();
    int m_added = 0;
    int m_committed = 0;
    int m_cursor = -1;
    bool m_open = false;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

#pragma once
// In-memory recordset with the operations the program uses of the data-access
// components' Recordset: text fields appended before Open, records added and
// committed in one batch, a forward cursor, values by name or zero-based index.
// The texts of all records share one buffer, so a large result costs no
// allocation per value. A recordset can instead read its records in place from
// rows of bytes someone else keeps (a client library's stored result): it then
// shares ownership of them and decodes a value of the current record only when
// it is read; a value of ASCII bytes alone needs no decoding at all.

#include <QAnyStringView>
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
    // Opens the recordset on rows read in place: `rows` rows, each FieldCount()
    // NUL-terminated byte strings (null for no value), kept alive by owner for as long as
    // the recordset needs them. readRow answers row k (from 0); it is asked for each row
    // once, in order, when the cursor first reaches it, so that it may walk the rows as they
    // are stored. A value is its bytes up to the NUL without trailing blanks; bytes below 128
    // are read as ASCII, as every code page of a client library's connection has them, and a
    // value with any other byte is given to decode, which appends its text (at most one unit
    // a byte) to the buffer it is given. Such a recordset takes no records of its own.
    using Decoder = std::function<void(const char* bytes, qsizetype length, std::vector<char16_t>& text)>;
    using RowReader = std::function<const char* const*(int row)>;
    void OpenInPlace(std::shared_ptr<const void> owner, int rows, RowReader readRow, Decoder decode);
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
    // The same in the form at hand: a value read in place that is ASCII alone is given as
    // its bytes (Latin-1), with no conversion; valid as long as ValueView's answer.
    QAnyStringView ValueText(int index) const;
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
    mutable std::vector<Span> m_values; // row-major, FieldCount() per record
    mutable std::vector<char16_t> m_text;
    // Rows read in place, and what is known of the current one's values: their lengths,
    // whether they are ASCII, and where the text of those read so far lies in m_text.
    std::shared_ptr<const void> m_owner;
    RowReader m_readRow;
    std::vector<const char* const*> m_rowTable; // the rows reached so far
    int m_rowsRead = 0;
    Decoder m_decode;
    struct InPlaceValue
    {
        const char* bytes = nullptr;
        quint32 length = 0;
        bool ascii = true;
        bool decoded = false;
    };
    mutable std::vector<InPlaceValue> m_current;
    int m_currentRow = -1;
    void readCurrent();
    QStringView decodedValue(int index) const;
    int m_added = 0;
    int m_committed = 0;
    int m_cursor = -1;
    bool m_open = false;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

#pragma once
// The texts of a grid's data cells, kept compactly: each row's cells lie one
// after another in a record, a cell as its length and its characters, one byte
// each when every character of the cell fits in one (Latin-1), two otherwise.
// Records fill large chunks, so a fill of many rows costs no allocation per
// cell and the store never copies itself to grow; each row costs one reference.
// A rewritten row is written afresh at the end and its old record left behind
// until the store is compacted.

#include <QAnyStringView>
#include <QString> // QAnyStringView::visit
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class SpreadCellStore
{
  public:
    int rows() const { return int(m_rowRefs.size()); }
    // Rows beyond the count are dropped, new rows are empty. Emptied, the store
    // keeps its chunks for the next fill: their pages are already mapped.
    void setRows(int rows);
    // Drops the cells beyond column cols.
    void truncateCols(int cols);
    // 1-based; the row must exist.
    void set(int col, int row, QAnyStringView text)
    {
        // The fill's most common cell is written here: one byte a character, short, right after
        // the last cell of the row written last, with room for it in the chunk.
        const auto length = size_t(text.size());
        if (row == m_tailRow && std::uint32_t(col) == m_tailCount + 1 && col < ShortCount && length > 0 &&
            length < 64 && length < m_tailRoom) {
            const bool done = text.visit([this, length](auto view) {
                if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
                    char* p = m_tailRecord + m_tailSize;
                    *p = char(length << 1);
                    std::memcpy(p + 1, view.data(), length);
                    m_tailSize += 1 + length;
                    m_tailRoom -= 1 + length;
                    m_live += 1 + length;
                    *m_tailRecord = char(++m_tailCount);
                    return true;
                } else {
                    return false;
                }
            });
            if (done)
                return;
        }
        setAny(col, row, text);
    }
    // Valid until the next change of the store.
    QAnyStringView get(int col, int row) const;
    // Moves every row r to newRowOf[r] (1-based, index 0 unused).
    void permuteRows(const std::vector<int>& newRowOf);

  private:
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };
    // A row's record: its chunk and its offset there (records start on even offsets) in one
    // number, so that a row costs four bytes.
    static constexpr int OffsetBits = 17; // offsets / 2 within a chunk of 256 KiB
    static constexpr std::uint32_t NoRecord = 0xffffffffu;
    static constexpr size_t MostChunks = (size_t(1) << (32 - OffsetBits)) - 1;
    struct RowRef
    {
        std::uint32_t bits = NoRecord;
        bool none() const { return bits == NoRecord; }
        size_t chunk() const { return bits >> OffsetBits; }
        size_t offset() const { return size_t(bits & ((1u << OffsetBits) - 1)) * 2; }
    };
    static RowRef refTo(size_t chunk, size_t offset)
    {
        return {std::uint32_t(chunk << OffsetBits) | std::uint32_t(offset / 2)};
    }
    // A record's cell count takes one byte below ShortCount, five bytes (a marker and the
    // count) from it on.
    static constexpr int ShortCount = 255;

    // A cell as it lies in a record.
    struct Cell
    {
        const char* units = nullptr;
        size_t length = 0;
        bool wide = false;
        bool fromUtf16 = false; // units are UTF-16 to be stored as they are or narrowed
        size_t bytes() const { return wide ? length * 2 : length; }
    };
    const char* record(const RowRef& ref) const { return m_chunks[ref.chunk()].data.get() + ref.offset(); }
    char* record(const RowRef& ref) { return m_chunks[ref.chunk()].data.get() + ref.offset(); }
    RowRef refToCurrent(const char* record) const
    {
        return refTo(m_current, size_t(record - m_chunks[m_current].data.get()));
    }
    static std::uint32_t cellCount(const char* record);
    // The first cell of a record.
    static const char* cells(const char* record);
    static size_t countSize(std::uint32_t count) { return count < ShortCount ? 1 : 5; }
    static char* writeCount(char* record, std::uint32_t count);
    // Reads the cell at p (relative to the record start at base) and answers the position after it.
    static const char* readCell(const char* base, const char* p, Cell& cell);
    static size_t recordSize(const char* record);
    static size_t cellSize(size_t at, const Cell& cell);
    static char* writeCell(char* base, char* p, const Cell& cell);
    // Room for a record of at most `bytes` bytes at the end of the last chunk.
    char* reserve(size_t bytes);
    void startRecord(int row, int col, const Cell& cell);
    void setAny(int col, int row, QAnyStringView text);
    void appendToTail(int col, const Cell& cell);
    void setTail(int row, char* record, size_t size, std::uint32_t count);
    void syncTail();
    void dropTail();
    // Writes the row's record afresh at the end with `count` cells, cell col replaced (col 0: none).
    void rewrite(int row, std::uint32_t count, int col, const Cell& cell);
    void compactIfWasteful();

    std::vector<RowRef> m_rowRefs;
    std::vector<Chunk> m_chunks;
    size_t m_current = 0; // the chunk new records go to
    size_t m_garbage = 0; // bytes of records left behind
    size_t m_live = 0;
    // The row whose record ends the current chunk: cells after its last may be added in place.
    int m_tailRow = -1;
    char* m_tailRecord = nullptr;
    size_t m_tailSize = 0;
    size_t m_tailRoom = 0; // what the tail row's chunk has left after it
    std::uint32_t m_tailCount = 0;
};

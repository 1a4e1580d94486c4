/*
 * Packs each row's cell texts into one variable-length record inside large chunks, and answers a
 * read by walking the record's cells from its start. Rows reach their records through four-byte
 * RowRefs, and reserve() hands out room at the end of the current chunk. Every change either grows
 * the last-written (tail) record in place or writes the row's record afresh through rewrite(),
 * which counts the old bytes as garbage. While a fill runs, the tail fields stand in for the
 * current chunk's end, so syncTail() must fold them back before anything else reserves room.
 */
#include "SpreadGridCells.h"

#include <QLatin1StringView>

#include <algorithm>
#include <new>

// A record: its cell count (one byte, or 255 and four bytes), then cells
// 1..count. A cell: its length times two plus one for two-byte characters, in
// 7-bit groups (the low group first, the high bit set on all but the last), then
// its characters; two-byte characters start at an even distance from the
// record, which starts on an even offset, so they can be read in place.

namespace {

// Chunks are at least this large, and grow past it only to hold a single bigger record. reserve()
// places records only at offsets below it.
constexpr size_t ChunkSize = 256 * 1024; // offsets up to it fit a row's reference

// Rounds up to even, so every record starts on an even offset, which RowRef stores halved; e.g. 7
// becomes 8 and 8 stays 8.
size_t alignedUp(size_t n)
{
    return (n + 1) & ~size_t(1);
}

// The value encoded in 7-bit groups before a cell's characters: length 5 gives 10 narrow or 11
// wide, and readCell splits it back with h & 1 and h >> 1.
std::uint64_t header(size_t length, bool wide)
{
    return (std::uint64_t(length) << 1) | (wide ? 1 : 0);
}

} // namespace

// The marker byte ShortCount means the count follows as four unaligned bytes in native order,
// which is why it is copied with memcpy rather than read through a pointer.
std::uint32_t SpreadCellStore::cellCount(const char* record)
{
    const auto first = static_cast<unsigned char>(*record);
    if (first < ShortCount)
        return first;
    std::uint32_t n;
    std::memcpy(&n, record + 1, sizeof n);
    return n;
}

// Skips the one- or five-byte count, using the same marker test as cellCount.
const char* SpreadCellStore::cells(const char* record)
{
    return record + (static_cast<unsigned char>(*record) < ShortCount ? 1 : 5);
}

// Returns where the first cell goes. Rewriting a count in place keeps the cells behind it intact
// only when countSize of the old and the new count match, which is why callers compare the two
// first.
char* SpreadCellStore::writeCount(char* record, std::uint32_t count)
{
    if (count < ShortCount) {
        *record = char(count);
        return record + 1;
    }
    *record = char(ShortCount);
    std::memcpy(record + 1, &count, sizeof count);
    return record + 5;
}

// Gathers 7-bit groups, low first, until a byte without the high bit; e.g. bytes 0x97 0x01 give 23
// + 128 = 151, a wide cell of 75 characters. A wide cell then skips a pad byte if its characters
// would start at an odd distance from base, as writeCell and cellSize decide.
const char* SpreadCellStore::readCell(const char* base, const char* p, Cell& cell)
{
    std::uint64_t h = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        h |= std::uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
    }
    cell.wide = h & 1;
    cell.length = size_t(h >> 1);
    if (cell.wide && ((p - base) & 1))
        ++p;
    cell.units = p;
    // Cells read back from a record hold their units as stored, so writeCell copies them
    // unchanged.
    cell.fromUtf16 = false;
    return p + cell.bytes();
}

// Gives the bytes writeCell uses when the header starts at offset at within the record: one byte
// per 7-bit group, a pad byte for a wide cell landing odd, then the characters. E.g. at 3, narrow
// length 200: header 400 takes two bytes, so 2 + 200 = 202. The result depends on at, so callers
// must pass the offset the cell is really written at.
size_t SpreadCellStore::cellSize(size_t at, const Cell& cell)
{
    size_t pos = at + 1;
    for (std::uint64_t h = header(cell.length, cell.wide); h >= 0x80; h >>= 7)
        ++pos;
    if (cell.wide && (pos & 1))
        ++pos;
    return pos + cell.bytes() - at;
}

// base must be the record's start so the pad decision matches readCell. A UTF-16 cell whose
// characters all fit in one byte is narrowed by keeping each unit's low byte.
char* SpreadCellStore::writeCell(char* base, char* p, const Cell& cell)
{
    std::uint64_t h = header(cell.length, cell.wide);
    for (; h >= 0x80; h >>= 7)
        *p++ = char((h & 0x7f) | 0x80);
    *p++ = char(h);
    if (cell.wide && ((p - base) & 1))
        *p++ = 0;
    if (cell.fromUtf16 && !cell.wide) {
        const auto* from = reinterpret_cast<const char16_t*>(cell.units);
        for (size_t i = 0; i < cell.length; ++i)
            p[i] = char(from[i]);
    } else if (cell.length > 0) {
        // Wide cells and Latin-1 cells are both copied as raw bytes; an empty cell copies nothing.
        std::memcpy(p, cell.units, cell.bytes());
    }
    return p + cell.bytes();
}

// Records carry no total size, so it is found by walking every cell, in time linear in the record.
size_t SpreadCellStore::recordSize(const char* record)
{
    const std::uint32_t n = cellCount(record);
    const char* p = cells(record);
    Cell cell;
    for (std::uint32_t i = 0; i < n; ++i)
        p = readCell(record, p, cell);
    return size_t(p - record);
}

char* SpreadCellStore::reserve(size_t bytes)
{
    // The tail may have grown in place past the chunk's used count, so that count is brought up to
    // date before room is taken after it.
    syncTail();
    if (m_current < m_chunks.size()) {
        Chunk& chunk = m_chunks[m_current];
        const size_t at = alignedUp(chunk.used);
        // A larger chunk kept from an earlier fill takes records only where a reference reaches.
        if (at + bytes <= chunk.size && at < ChunkSize) {
            chunk.used = at + bytes;
            return chunk.data.get() + at;
        }
        // The current chunk cannot take the record; the chunk being left keeps its used count.
        ++m_current;
    }
    // The chunks an emptied store kept are used again while they are large enough.
    if (m_current >= m_chunks.size() || m_chunks[m_current].size < bytes) {
        if (m_chunks.size() >= MostChunks)
            throw std::bad_alloc(); // more text than a row's reference reaches
        Chunk chunk;
        chunk.size = std::max(ChunkSize, bytes);
        chunk.data.reset(new char[chunk.size]);
        // A kept chunk too small for the record is pushed behind the new one instead of being
        // dropped; m_current is at most the chunk count here.
        m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(std::min(m_current, m_chunks.size())),
                        std::move(chunk));
    }
    Chunk& chunk = m_chunks[m_current];
    // Any chunk past the current one only holds records from before the store was emptied, so the
    // record starts at its offset 0.
    chunk.used = bytes;
    return chunk.data.get();
}

void SpreadCellStore::setRows(int rows)
{
    // Emptying keeps every chunk and only resets the used counts, so the next fill reuses them
    // from chunk 0.
    if (rows == 0) {
        m_rowRefs.clear();
        for (Chunk& chunk : m_chunks)
            chunk.used = 0;
        m_current = 0;
        m_garbage = m_live = 0;
        m_tailRow = -1;
        return;
    }
    for (size_t r = size_t(rows); r < m_rowRefs.size(); ++r) {
        // Records of dropped rows are moved from live to garbage before their references go, so
        // compactIfWasteful can weigh the waste.
        if (!m_rowRefs[r].none()) {
            const size_t size = recordSize(record(m_rowRefs[r]));
            m_garbage += size;
            m_live -= size;
        }
    }
    if (m_tailRow > rows)
        dropTail();
    m_rowRefs.resize(size_t(rows));
    compactIfWasteful();
}

void SpreadCellStore::truncateCols(int cols)
{
    // The tail is dropped before the loop, because a shortened record must not be extended in
    // place from its old end. It is dropped again after it, because rewrite makes its row the
    // tail.
    dropTail();
    const auto limit = std::uint32_t(cols);
    for (size_t r = 0; r < m_rowRefs.size(); ++r) {
        const RowRef ref = m_rowRefs[r];
        if (ref.none())
            continue;
        char* rec = record(ref);
        const std::uint32_t count = cellCount(rec);
        if (count <= limit)
            continue;
        // E.g. 300 cells cut to 10 shrinks the count from five bytes to one, so the cells would
        // have to move; that row is rewritten with col 0, which copies its first limit cells.
        if (countSize(count) != countSize(limit)) {
            rewrite(int(r + 1), limit, 0, Cell());
            continue;
        }
        const size_t before = recordSize(rec);
        writeCount(rec, limit);
        const size_t after = recordSize(rec);
        // The cut cells keep occupying the record's bytes but no longer count toward it, so they
        // are booked as garbage.
        m_garbage += before - after;
        m_live -= before - after;
    }
    dropTail();
    compactIfWasteful();
}

QAnyStringView SpreadCellStore::get(int col, int row) const
{
    // row must be 1..rows(); cells carry no index, so the walk from the first cell to col is
    // linear, and a column past the record's count reads as empty.
    const RowRef& ref = m_rowRefs[size_t(row - 1)];
    if (ref.none())
        return QStringView(u"");
    const char* rec = record(ref);
    if (cellCount(rec) < std::uint32_t(col))
        return QStringView(u"");
    const char* p = cells(rec);
    Cell cell;
    for (int i = 1; i <= col; ++i)
        p = readCell(rec, p, cell);
    // Both views point into the chunk without copying, which is why they hold only until the store
    // next changes.
    if (cell.wide)
        return QStringView(reinterpret_cast<const char16_t*>(cell.units), qsizetype(cell.length));
    return QLatin1StringView(cell.units, qsizetype(cell.length));
}

void SpreadCellStore::setAny(int col, int row, QAnyStringView text)
{
    Cell cell;
    // Latin-1 is stored narrow as given. UTF-16 is scanned by OR-ing all its units, so it is wide
    // only if some unit exceeds 0xff, and otherwise writeCell narrows it. UTF-8 falls through to
    // conversion.
    const bool taken = text.visit([&cell](auto view) {
        using View = decltype(view);
        cell.length = size_t(view.size());
        if constexpr (std::is_same_v<View, QLatin1StringView>) {
            cell.units = view.data();
            return true;
        } else if constexpr (std::is_same_v<View, QStringView>) {
            // E.g. units 0x41 and 0x100 OR to 0x141, above 0xff, so the cell is stored wide.
            char16_t all = 0;
            const char16_t* units = view.utf16();
            for (size_t i = 0; i < cell.length; ++i)
                all |= units[i];
            cell.units = reinterpret_cast<const char*>(units);
            cell.wide = all > 0xff;
            cell.fromUtf16 = true;
            return true;
        } else {
            return false; // UTF-8: texts written by hand, never a fill
        }
    });
    if (!taken) {
        const QString converted = text.toString();
        // converted lives until the call returns, and every path of the call copies the characters
        // into a chunk before that.
        setAny(col, row, QStringView(converted));
        return;
    }

    // The count of the row written last grows in place as long as it keeps its size.
    if (row == m_tailRow && std::uint32_t(col) > m_tailCount &&
        countSize(m_tailCount) == countSize(std::uint32_t(col))) {
        // An empty text past the tail's last cell changes nothing: cells beyond the count already
        // read as empty.
        if (cell.length > 0)
            appendToTail(col, cell);
        return;
    }
    const RowRef& ref = m_rowRefs[size_t(row - 1)];
    if (ref.none()) {
        // A row without a record gets none for an empty text.
        if (cell.length > 0)
            startRecord(row, col, cell);
        return;
    }
    const std::uint32_t count = cellCount(record(ref));
    if (std::uint32_t(col) > count && cell.length == 0)
        return; // cells beyond the record are empty already
    // A col past the count extends the record to col cells, with empty cells filling the gap.
    rewrite(row, std::max(count, std::uint32_t(col)), col, cell);
}

// The fill's first cell of a row: the row's record begins at the end.
void SpreadCellStore::startRecord(int row, int col, const Cell& cell)
{
    // Each cell before col is a single zero byte, an empty narrow cell. The size is exact because
    // cellSize is given the offset the cell lands on; e.g. col 3 with a narrow 4-character cell
    // needs 1 + 2 + 5 = 8 bytes.
    const size_t empties = size_t(col) - 1;
    const auto count = std::uint32_t(col);
    const size_t head = countSize(count);
    const size_t size = head + empties + cellSize(head + empties, cell);
    char* rec = reserve(size);
    char* p = writeCount(rec, count);
    std::memset(p, 0, empties);
    writeCell(rec, p + empties, cell);
    m_rowRefs[size_t(row - 1)] = refToCurrent(rec);
    m_live += size;
    // The new record ends the current chunk, so it becomes the tail that the row's later cells are
    // appended to.
    setTail(row, rec, size, count);
}

void SpreadCellStore::setTail(int row, char* record, size_t size, std::uint32_t count)
{
    // The chunk's used count ends at this record, so m_tailRoom is exactly the free space the
    // inline fast path in set() may fill.
    m_tailRow = row;
    m_tailRecord = record;
    m_tailSize = size;
    m_tailCount = count;
    Chunk& chunk = m_chunks[m_current];
    chunk.used = size_t(record - chunk.data.get()) + size;
    m_tailRoom = chunk.size - chunk.used;
}

// The cells set() added in place are the chunk's too.
void SpreadCellStore::syncTail()
{
    if (m_tailRow > 0)
        m_chunks[m_current].used = size_t(m_tailRecord - m_chunks[m_current].data.get()) + m_tailSize;
}

void SpreadCellStore::dropTail()
{
    // After this, set() and setAny no longer append in place, and the next change goes through
    // reserve.
    syncTail();
    m_tailRow = -1;
}

// The fill's path: the cell goes after the last cell of the row written last.
void SpreadCellStore::appendToTail(int col, const Cell& cell)
{
    syncTail();
    // E.g. a tail of 2 cells and col 5 needs 2 empty cells before the new one; grow is sized at
    // the offset the cell lands on, relative to the record.
    const size_t empties = size_t(col) - m_tailCount - 1;
    const size_t grow = empties + cellSize(m_tailSize + empties, cell);
    Chunk& chunk = m_chunks[m_current];
    char* rec = m_tailRecord;
    // If the chunk cannot hold the grown record, the whole record is copied to new room and the
    // row's reference follows it; later writes go to the copy.
    if (size_t(rec - chunk.data.get()) + m_tailSize + grow > chunk.size) {
        // The record moves to a fresh chunk with room for the cell.
        char* to = reserve(m_tailSize + grow);
        std::memcpy(to, rec, m_tailSize);
        m_garbage += m_tailSize; // the old copy; m_live keeps counting the new one
        m_rowRefs[size_t(m_tailRow - 1)] = refToCurrent(to);
        rec = to;
    }
    char* p = rec + m_tailSize;
    if (empties > 0)
        std::memset(p, 0, empties);
    writeCell(rec, p + empties, cell);
    const auto count = std::uint32_t(col);
    // Rewriting the count in place is allowed because setAny only comes here when the count keeps
    // its byte size.
    writeCount(rec, count);
    // Only the added bytes are new live bytes: the moved copy of the old record replaces bytes
    // that were already live.
    m_live += grow;
    setTail(m_tailRow, rec, m_tailSize + grow, count);
}

void SpreadCellStore::rewrite(int row, std::uint32_t count, int col, const Cell& cell)
{
    // Builds the record in two passes over the same cells: the first sums cellSize at each running
    // offset to size it exactly, the second writes. from stays valid across reserve, since
    // inserting a chunk moves the unique_ptr, not the buffer it owns.
    const RowRef old = m_rowRefs[size_t(row - 1)];
    const char* from = old.none() ? nullptr : record(old);
    const std::uint32_t oldCount = from ? cellCount(from) : 0;

    const Cell empty;
    // Yields the old cell i while i is within the old count, the given cell at col, and an empty
    // cell past the old count; col 0 replaces nothing.
    auto cellAt = [&](std::uint32_t i, const char*& p, Cell& c) {
        if (i <= oldCount)
            p = readCell(from, p, c);
        if (i == std::uint32_t(col))
            c = cell;
        else if (i > oldCount)
            c = empty;
    };
    size_t size = countSize(count);
    const char* p = from ? cells(from) : nullptr;
    Cell c;
    for (std::uint32_t i = 1; i <= count; ++i) {
        cellAt(i, p, c);
        size += cellSize(size, c);
    }
    const size_t oldSize = from ? recordSize(from) : 0;

    char* rec = reserve(size);
    char* to = writeCount(rec, count);
    p = from ? cells(from) : nullptr;
    for (std::uint32_t i = 1; i <= count; ++i) {
        cellAt(i, p, c);
        to = writeCell(rec, to, c);
    }
    m_rowRefs[size_t(row - 1)] = refToCurrent(rec);
    setTail(row, rec, size, count);
    m_garbage += oldSize;
    m_live += size - oldSize;
    // Compaction may move every record, the new one included, so nothing may keep rec after this
    // call.
    compactIfWasteful();
}

void SpreadCellStore::permuteRows(const std::vector<int>& newRowOf)
{
    // newRowOf is indexed by old row from 1, while m_rowRefs is 0-based, hence the shifts. Each
    // reference moves to its row's new slot, and the tail follows its row so in-place appends
    // still reach the right record.
    std::vector<RowRef> refs(m_rowRefs.size());
    for (size_t r = 1; r <= m_rowRefs.size(); ++r)
        refs[size_t(newRowOf[r] - 1)] = m_rowRefs[r - 1];
    m_rowRefs.swap(refs);
    if (m_tailRow > 0)
        m_tailRow = newRowOf[size_t(m_tailRow)];
}

void SpreadCellStore::compactIfWasteful()
{
    // Compacts only when at least 1 MiB is garbage and the garbage is no less than the live bytes.
    if (m_garbage < (1u << 20) || m_garbage < m_live)
        return;
    m_tailRow = -1; // its record moves with the others
    std::vector<Chunk> old;
    // The old chunks, the ones kept for reuse included, are freed when old goes out of scope; the
    // live records are copied, in row order, into new chunks before that happens.
    old.swap(m_chunks);
    m_current = 0;
    m_live = m_garbage = 0;
    for (RowRef& ref : m_rowRefs) {
        if (ref.none())
            continue;
        const char* from = old[ref.chunk()].data.get() + ref.offset();
        const size_t size = recordSize(from);
        char* to = reserve(size);
        std::memcpy(to, from, size);
        ref = refToCurrent(to);
        m_live += size;
    }
}

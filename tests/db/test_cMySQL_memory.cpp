// A result too large for the memory left: the query fails in the program's error
// form, the runner counts -1, and the program goes on.
#include "DbFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Allocations of at least this many bytes fail while it is not 0.
std::atomic<std::size_t> g_failFrom{0};

} // namespace

void* operator new(std::size_t size)
{
    const std::size_t limit = g_failFrom.load();
    if (limit != 0 && size >= limit)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using namespace modMySQL_Func;

class MemoryTest : public DbFixture
{
  protected:
    void TearDown() override
    {
        g_failFrom = 0;
        DbFixture::TearDown();
    }
};

TEST_F(MemoryTest, ResultTooLargeForMemoryIsAFailedQuery)
{
    // The rows come from the server's sequence engine, which the desk login may not read.
    asAdmin = true;
    ASSERT_TRUE(initSandbox());
    const QString sql = QStringLiteral("SELECT seq, CONCAT('값 ', seq) FROM seq_1_to_200000");
    RecordsetPtr rs;
    dialogs.expect();
    g_failFrom = 1 << 20;
    EXPECT_EQ(DBQuery(rs, sql), -1);
    g_failFrom = 0;
    EXPECT_FALSE(rs);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text,
              "Error 7 (Out of memory) in procedure query of Module cMySQL\r\n\r\n" + sql);

    // The connection is still good.
    EXPECT_EQ(DBQuery(rs, sql), 200000);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(1), QStringLiteral("값 1"));
}

// The same for a read whose rows are handed over as they arrive: memory that runs out while
// the rows are copied off the link, or while the caller keeps them, fails the read in one box
// without the rest of the rows, and the connection goes on.
TEST_F(MemoryTest, RowsHandedOverBeyondTheMemoryLeftAreAFailedRead)
{
    asAdmin = true;
    ASSERT_TRUE(initSandbox());
    const QString sql = QStringLiteral("SELECT seq, CONCAT('값 ', seq) FROM seq_1_to_200000");
    const struct
    {
        const char* name;
        std::size_t failFrom;
        QString box;
    } cases[] = {
        {"the copy of the rows", 64 * 1024,
         "Error 2008 (MySQL client ran out of memory) in procedure query of Module cMySQL\r\n\r\n" + sql},
        {"what the caller keeps", 1 << 20,
         "Error 7 (Out of memory) in procedure query of Module cMySQL\r\n\r\n" + sql},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<QString> kept;
        const auto keep = [&](Recordset& rs, int first) {
            kept.resize(std::size_t(first));
            for (; !rs.Eof(); rs.MoveNext())
                kept.push_back(rs.Value(1));
        };
        dialogs.clear();
        dialogs.expect();
        g_failFrom = k.failFrom;
        EXPECT_EQ(DBQueryRows(sql, keep), -1);
        g_failFrom = 0;
        EXPECT_LT(kept.size(), 200000u);
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().text, k.box);

        kept.clear();
        EXPECT_EQ(DBQueryRows(sql, keep), 200000);
        ASSERT_EQ(kept.size(), 200000u);
        EXPECT_EQ(kept.back(), QStringLiteral("값 200000"));
    }
}

} // namespace

/*
 * Tests how modWinver sorts an OsVersion::Record into a numeric OS code, and how GetOSTypeCode
 * gets that record and handles a failure. OSTypeCodeOf is checked directly against built records.
 * GetOSTypeCode is checked through OsVersion::setQuerySource, which replaces the query that
 * supplies the record. A throwing query is expected to show one error box, captioned with
 * AppTitle, and to yield 0. The fixture restores the query source and the title after each test.
 */
#include "app/modWinver.h"

#include "RecordingDialogs.h"
#include "util/AppTitle.h"

#include <gtest/gtest.h>
#include <new>

using OsVersion::Record;

namespace {

// Minor version, product and suite default to a workstation with no suite bits, so each case names
// only the fields it varies.
Record record(std::uint32_t platform, std::uint32_t build, std::uint32_t minor = 0,
              std::uint8_t product = OsVersion::Workstation, std::uint16_t suite = 0)
{
    Record r;
    r.platformId = platform;
    r.buildNumber = build;
    r.minorVersion = minor;
    r.productType = product;
    r.suiteMask = suite;
    return r;
}

struct Case
{
    Record record;
    int code;
};

TEST(OSTypeCode, EveryThresholdBelongsToTheHigherCode)
{
    using namespace OsVersion;
    // Most thresholds appear with the build just below and at them: Windows build 1110 still gives
    // 10 while 1111 gives 15, so a boundary moved by one fails. Platform 3 is none of the named
    // platforms and gives -1.
    const Case cases[] = {
        {record(Win32s, 0), 1},
        {record(Windows, 950), 10},
        {record(Windows, 1110), 10},
        {record(Windows, 1111), 15},
        {record(Windows, 1997), 15},
        {record(Windows, 1998), 20},
        {record(Windows, 2999), 20},
        {record(Windows, 3000), 30},
        {record(WindowsNT, 1381), 40},
        {record(WindowsNT, 1999), 40},
        {record(WindowsNT, 2000), 50},
        {record(WindowsNT, 2499), 50},
        {record(WindowsNT, 2500), 64},
        {record(WindowsNT, 2500, 0, Workstation, SuitePersonal), 62},
        {record(WindowsNT, 3499), 64},
        {record(WindowsNT, 3499, 0, Workstation, SuitePersonal), 62},
        {record(WindowsNT, 3500), 70},
        {record(WindowsNT, 5999, 0, Server), 70},
        {record(WindowsNT, 6000, 0, Workstation), 80},
        {record(WindowsNT, 6000, 0, Server), 100},
        {record(WindowsNT, 6001, 0, DomainController), 100},
        {record(WindowsNT, 7600, 1, Workstation), 90},
        {record(WindowsNT, 7600, 1, Server), 105},
        {record(WindowsNT, 9200, 2, Workstation), 110},
        {record(WindowsNT, 9200, 2, Server), 110},
        {record(WindowsNT, 9600, 3, Workstation), 999},
        {record(WindowsNT, 9600, 3, Server), 999},
        {record(WindowsNT, 19045, 10), 999},
        {record(3, 6000), -1},
        // Build numbers past 65535 wrap to their low 16 bits.
        {record(WindowsNT, 0x10000 + 1381), 40},
    };
    // The message names every field, since the loop alone doesn't show which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(modWinver::OSTypeCodeOf(c.record), c.code)
            << "platform " << c.record.platformId << " build " << c.record.buildNumber << " minor "
            << c.record.minorVersion << " product " << int(c.record.productType) << " suite "
            << c.record.suiteMask;
}

TEST(OSTypeCode, TheVersionInTheHighHalfOfA95BuildIsIgnored)
{
    // Only the low 2222 counts, which lies in 1998..2999, hence 20.
    EXPECT_EQ(modWinver::OSTypeCodeOf(record(OsVersion::Windows, (4u << 24) | (10u << 16) | 2222)), 20);
}

TEST(OSTypeCode, XPWithMoreSuiteBitsThanPersonalIsHome)
{
    EXPECT_EQ(modWinver::OSTypeCodeOf(record(OsVersion::WindowsNT, 2600, 1, OsVersion::Workstation, 0x0300)),
              62);
}

class OSTypeCodeQuery : public ::testing::Test
{
  protected:
    // Without this reset, a source or caption set by one test would carry into the next.
    void TearDown() override
    {
        OsVersion::setQuerySource({});
        AppTitle.clear();
    }
};

#ifdef Q_OS_WIN
TEST_F(OSTypeCodeQuery, ClassifiesTheSystemsOwnRecord)
{
    // The program runs on Windows 7 and later (Wine answers as 7): 90 or above.
    EXPECT_GE(modWinver::GetOSTypeCode(), 90);
}
#else
TEST_F(OSTypeCodeQuery, IsZeroWhereThereIsNoVersionRecord)
{
    EXPECT_EQ(modWinver::GetOSTypeCode(), 0);
}
#endif

TEST_F(OSTypeCodeQuery, ClassifiesTheQueriedRecord)
{
    OsVersion::setQuerySource([] { return record(OsVersion::WindowsNT, 2600, 1); });
    // Build 2600 is in 2500..3499, and with no suite bits it gives 64 rather than 62.
    EXPECT_EQ(modWinver::GetOSTypeCode(), 64);
}

TEST_F(OSTypeCodeQuery, AFailingQueryIsReportedAndLeftUnclassified)
{
    AppTitle = QStringLiteral("C/S 관리자");
    RecordingDialogs dialogs;
    dialogs.expect();
    // The thrown bad_alloc must not escape GetOSTypeCode: it becomes error 7 in one box, and the
    // result is 0.
    OsVersion::setQuerySource([]() -> std::optional<Record> { throw std::bad_alloc(); });
    EXPECT_EQ(modWinver::GetOSTypeCode(), 0);
    EXPECT_EQ(dialogs.texts(),
              QStringList{"Error 7 (Out of memory) in procedure GetOSTypeCode of Module modWinver"});
    EXPECT_EQ(dialogs.last().caption, "C/S 관리자");
}

} // namespace

#include "update/VersionBlock.h"

#include <gtest/gtest.h>

namespace {

// The section written at build time holds the very block a resource compiler
// writes for the same version and entries.
TEST(VersionBlock, SectionCarriesTheBlockAResourceCompilerWrites)
{
    VersionBlock::Fields fields;
    fields.version[0] = 2;
    fields.version[1] = 1;
    fields.version[3] = 130;
    fields.strings = {{"CompanyName", "온결소프트"},     {"FileDescription", "계정 관리"},
                      {"FileVersion", "2.01.0130"},      {"InternalName", "versioned"},
                      {"LegalCopyright", "(c) 2009"},    {"OriginalFilename", "versioned.exe"},
                      {"ProductName", "C/S 관리자"},     {"ProductVersion", "2.01.0130"}};
    const QByteArray built = VersionBlock::build(fields);

    const QByteArray fromPe = VersionBlock::read(PE_FIXTURE);
    ASSERT_FALSE(fromPe.isEmpty());
    EXPECT_EQ(fromPe.toHex(), built.toHex());
    EXPECT_EQ(VersionBlock::read(ELF_STANDARD).toHex(), built.toHex());
    EXPECT_TRUE(VersionBlock::read(FIXTURE_WITHOUT_BLOCK).isEmpty());
}

// Every length in a block is 16 bits: entries that do not fit give no block at all.
TEST(VersionBlock, BuilderRefusesEntriesBeyondTheLengthFields)
{
    VersionBlock::Fields fields;
    fields.strings = {{"Comments", QString(20000, QLatin1Char('x'))}};
    EXPECT_FALSE(VersionBlock::build(fields).isEmpty());
    fields.strings.append({"LegalTrademarks", QString(20000, QLatin1Char('y'))});
    EXPECT_TRUE(VersionBlock::build(fields).isEmpty());
}

} // namespace

/*
 * Checks how UpdateVerify decides whether a downloaded updater or version file is taken, and which
 * Refusal it gives when it is not. The cases combine a body, an optional signature and a
 * configured public key, and compare the refusal each combination yields. Versions are parsed and
 * compared number by number. Each Verify test starts with SetUp, which requires the build's demo
 * key, and ends with TearDown, which passes std::nullopt to setPublicKey so that a key set by one
 * test does not carry into the next.
 */
#include "update/UpdateVerify.h"
#include "update/VersionBlock.h"

#include "UpdateSigning.h"
#include "UpdateTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

using UpdateVerify::Refusal;

namespace UpdateVerify {
// GoogleTest finds this overload in Refusal's namespace and uses it to print a failed comparison
// as describe's text instead of as a raw enum value.
void PrintTo(Refusal refusal, std::ostream* os)
{
    *os << describe(refusal).toStdString();
}
} // namespace UpdateVerify
namespace Files = UpdateTestFiles;
namespace Signing = UpdateSigning;

namespace {

// Stands for an error page a server might send in place of the file, so it has no version block.
const QByteArray HtmlPage = "<html><head><title>Error</title></head><body>Service unavailable</body></html>\n";

// A body as served, with its signature file. std::nullopt means no signature file at all
// (NoSignature), while an empty QByteArray is an empty signature file (BadSignature), so the two
// must stay distinct.
struct Offered
{
    QByteArray bytes;
    std::optional<QByteArray> signature;
};

// Signs exactly the given bytes, with the demo key unless another key pair is passed.
Offered signedBy(const QByteArray& bytes, const Signing::KeyPair& key = Signing::demoKey())
{
    return {bytes, Signing::sign(bytes, key)};
}

class Verify : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs against
    // another key.
    void SetUp() override { ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does"; }
    void TearDown() override { UpdateVerify::setPublicKey(std::nullopt); }
};

// Every way a file from the update server is taken or refused, for the
// program "AutoUpdateV1.exe" announced as revision 6.
TEST_F(Verify, RefusalTable)
{
    const QByteArray updater = Files::read(STUB_UPDATER_R6);
    const QByteArray older = Files::read(STUB_UPDATER_R5);
    const QByteArray other = Files::read(STUB_FILECHANGER_R6);
    ASSERT_FALSE(updater.isEmpty());
    const QString demoKey = Signing::demoKey().publicHex();

    // Cases that leave out name get the default installed name; the table checks the name without
    // regard to letter case.
    const struct
    {
        const char* what;
        QString key; // the configured public key
        // Each case builds its offer only when it runs, after its key is set, so signatures and
        // new keys are made fresh per case.
        std::function<Offered()> offer;
        Refusal refusal;
        QString name = QStringLiteral("AutoUpdateV1.exe"); // installed as
    } cases[] = {
        {"signed program", demoKey, [&] { return signedBy(updater); }, Refusal::None},
        {"name in another letter case", demoKey, [&] { return signedBy(updater); }, Refusal::None,
         QStringLiteral("autoupdatev1.EXE")},
        {"one byte changed after signing", demoKey,
         [&] {
             Offered o = signedBy(updater);
             // Flips the lowest bit of the middle byte. For a 1000-byte body that is byte 500,
             // while the signature still covers the original bytes.
             o.bytes[o.bytes.size() / 2] = char(o.bytes[o.bytes.size() / 2] ^ 1);
             return o;
         },
         Refusal::BadSignature},
        {"bytes added after signing", demoKey,
         [&] {
             Offered o = signedBy(updater);
             o.bytes += "#!/bin/sh\n";
             return o;
         },
         Refusal::BadSignature},
        {"signed with another key", demoKey, [&] { return signedBy(updater, Signing::newKey()); },
         Refusal::BadSignature},
        {"no signature", demoKey, [&] { return Offered{updater, std::nullopt}; }, Refusal::NoSignature},
        {"signature of another file", demoKey, [&] { return Offered{updater, Signing::sign(other)}; },
         Refusal::BadSignature},
        {"signature cut short", demoKey, [&] { return Offered{updater, Signing::sign(updater).left(63)}; },
         Refusal::BadSignature},
        {"signature as hex text", demoKey, [&] { return Offered{updater, Signing::sign(updater).toHex()}; },
         Refusal::BadSignature},
        {"empty signature file", demoKey, [&] { return Offered{updater, QByteArray()}; }, Refusal::BadSignature},
        {"HTML page", demoKey, [&] { return Offered{HtmlPage, std::nullopt}; }, Refusal::NoSignature},
        {"HTML page the publisher signed", demoKey, [&] { return signedBy(HtmlPage); }, Refusal::NoVersionBlock},
        {"empty body", demoKey, [&] { return Offered{QByteArray(), Signing::sign(QByteArray())}; }, Refusal::Empty},
        {"body cut short", demoKey, [&] { return Offered{updater.left(updater.size() / 2), Signing::sign(updater)}; },
         Refusal::BadSignature},
        {"cut short before signing", demoKey, [&] { return signedBy(updater.left(updater.size() / 2)); },
         Refusal::NoVersionBlock},
        {"another signed program", demoKey, [&] { return signedBy(other); }, Refusal::OtherProgram},
        {"older than announced", demoKey, [&] { return signedBy(older); }, Refusal::OldRevision},
        {"malformed configured key", QStringLiteral("00zz"), [&] { return signedBy(updater); }, Refusal::BadSignature},
        // Without a key only the version block counts.
        {"no key: unsigned program", QString(), [&] { return Offered{updater, std::nullopt}; }, Refusal::None},
        {"no key: wrong signature", QString(), [&] { return Offered{updater, QByteArray("x")}; }, Refusal::None},
        {"no key: HTML page", QString(), [&] { return Offered{HtmlPage, std::nullopt}; }, Refusal::NoVersionBlock},
        {"no key: empty body", QString(), [&] { return Offered{QByteArray(), std::nullopt}; }, Refusal::Empty},
        {"no key: body cut short", QString(), [&] { return Offered{updater.left(updater.size() / 2), std::nullopt}; },
         Refusal::NoVersionBlock},
        {"no key: older than announced", QString(), [&] { return Offered{older, std::nullopt}; }, Refusal::OldRevision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key is set before the offer is built, and each case sets its own, so the order of
        // cases does not matter.
        UpdateVerify::setPublicKey(c.key);
        const Offered offered = c.offer();
        // Revision 6 is the announced one. Going by the table, the signature is checked before the
        // version block: an unsigned HTML page gives NoSignature, but a signed one gives
        // NoVersionBlock. An empty body gives Empty even when it is signed.
        EXPECT_EQ(UpdateVerify::checkProgram(offered.bytes, offered.signature, {c.name, 6}), c.refusal);
    }
}

TEST(Versions, CompareAllTheirNumbersFromTheLeft)
{
    const struct
    {
        const char* a;
        const char* b;
        int order; // of a against b
    } cases[] = {
        {"1.0.9", "1.1.0", -1},
        {"1.1.0", "1.0.9", 1},
        {"2.0.0", "1.9.99", 1},
        {"1.9.99", "2.0.0", -1},
        {"1.0.7", "1.0.7", 0},
        // Numbers, not text.
        {"1.0.10", "1.0.9", 1},
        {"10.0.0", "9.0.0", 1},
        {"1.00.0007", "1.0.7", 0},
        {"1.00.0010", "1.00.0009", 1},
        // A missing number counts as 0.
        {"1.1", "1.1.0", 0},
        {"1.1", "1.1.1", -1},
        {"1.1.0.1", "1.1", 1},
        {"2", "1.9.9.9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        const auto a = UpdateVerify::ParseVersion(c.a);
        const auto b = UpdateVerify::ParseVersion(c.b);
        ASSERT_TRUE(a && b);
        const int order = UpdateVerify::CompareVersions(*a, *b);
        // CompareVersions may return any magnitude, so its result is reduced to -1, 0 or 1 before
        // it is compared.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
    }
    // Blanks, signs, empty numbers, trailing text and an eleven-digit number must each be refused.
    for (const char* text : {"", "1.", ".1", "1..2", "1.0 beta", "1.-1", "+1.0", " 1.0", "1.0.99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(UpdateVerify::ParseVersion(text));
    }
}

// A signed older release must not replace a newer program because its last number is higher.
TEST_F(Verify, AProgramMustBeNewerThanTheCopyItReplacesByItsWholeVersion)
{
    const QByteArray updater = Files::read(STUB_UPDATER_R6); // 1.0.6
    ASSERT_FALSE(updater.isEmpty());
    const Offered offered = signedBy(updater);
    using V = UpdateVerify::Version;
    const struct
    {
        const char* installed;
        std::optional<V> version;
        Refusal refusal;
    } cases[] = {
        {"no version", std::nullopt, Refusal::None},
        {"1.0.5", V{1, 0, 5}, Refusal::None},
        {"0.9.99", V{0, 9, 99}, Refusal::None},
        {"1.0.5.9", V{1, 0, 5, 9}, Refusal::None},
        {"1.0.6", V{1, 0, 6}, Refusal::NotNewer},
        {"1.0.6.0", V{1, 0, 6, 0}, Refusal::NotNewer},
        {"1.1.0", V{1, 1, 0}, Refusal::NotNewer},
        {"2.0.0", V{2, 0, 0}, Refusal::NotNewer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        // Revision 0 leaves the announced revision out of the way, so only the installed version
        // decides the result.
        EXPECT_EQ(UpdateVerify::checkProgram(offered.bytes, offered.signature, {"AutoUpdateV1.exe", 0, c.version}),
                  c.refusal);
    }
    // Ties the 1.0.6 assumed above to the block actually read from the file.
    EXPECT_EQ(UpdateVerify::BlockVersion(VersionBlock::fromBytes(updater)), UpdateVerify::Version({1, 0, 6}));
}

TEST_F(Verify, VersionFilesNeedOnlyTheirSignature)
{
    const QByteArray text = "7\r\n";
    // No key is set in this test, so it runs with the key that setPublicKey(std::nullopt) leaves,
    // and the demo-key signature is accepted while a new key's signature is refused.
    EXPECT_EQ(UpdateVerify::checkFile(text, Signing::sign(text)), Refusal::None);
    EXPECT_EQ(UpdateVerify::checkFile("8\r\n", Signing::sign(text)), Refusal::BadSignature);
    EXPECT_EQ(UpdateVerify::checkFile(text, Signing::sign(text, Signing::newKey())), Refusal::BadSignature);
    EXPECT_EQ(UpdateVerify::checkFile(text, std::nullopt), Refusal::NoSignature);
    // An empty QString, unlike std::nullopt, turns signature checking off, and an unsigned file is
    // then taken.
    UpdateVerify::setPublicKey(QString());
    EXPECT_FALSE(UpdateVerify::keyConfigured());
    EXPECT_EQ(UpdateVerify::checkFile(text, std::nullopt), Refusal::None);
}

// The MinGW build's programs carry the block as a resource of a PE file.
TEST_F(Verify, WindowsProgramsAreReadFromTheirResources)
{
    const QByteArray program = Files::read(PE_PROGRAM);
    ASSERT_FALSE(program.isEmpty());
    const auto signature = Signing::sign(program);
    // Together with the next line, this pins the block's revision to 130: 130 passes and 131 is
    // OldRevision. The upper-case name passes as well.
    EXPECT_EQ(UpdateVerify::checkProgram(program, signature, {"VERSIONED.exe", 130}), Refusal::None);
    EXPECT_EQ(UpdateVerify::checkProgram(program, signature, {"versioned.exe", 131}), Refusal::OldRevision);
    EXPECT_EQ(UpdateVerify::checkProgram(program, signature, {"csadmin.exe", 1}), Refusal::OtherProgram);
}

} // namespace

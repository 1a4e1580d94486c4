// What the update server sends: version files (the announcements), programs and their
// signature files. With a key configured, nothing verifies that the key's owner did not
// sign: arbitrary bytes with an arbitrary signature, a signed file with one bit of file
// or signature changed, any file under a malformed key. A program the check accepts is
// the one announced, of at least the announced revision. An announcement's revision is
// read by the documented rule. Nothing crashes. The first input byte picks the case.

#include "FuzzCheck.h"

#include "update/UpdateVerify.h"
#include "update/VersionBlock.h"
#include "update/modAutoUpdateV1_Download.h"
#include "update/modFile.h"
#include "util/Val.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <sodium.h>

#include <cmath>
#include <limits>

namespace {

struct Keys
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Keys()
    {
        if (sodium_init() < 0)
            std::abort();
        // Fixed, so that a finding replays: the seed is no secret of anyone's.
        unsigned char seed[crypto_sign_SEEDBYTES] = {42};
        crypto_sign_seed_keypair(publicKey, secretKey, seed);
    }
    QString publicHex() const
    {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex());
    }
    QByteArray sign(const QByteArray& bytes) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), secretKey);
        return signature;
    }
};

const Keys& keys()
{
    static const Keys k;
    return k;
}

using UpdateVerify::Refusal;

QString refusalText(Refusal refusal)
{
    return UpdateVerify::describe(refusal);
}

// An accepted program is the one expected: its version block names it and states a
// revision of at least the one announced.
void checkAccepted(const QByteArray& bytes, const UpdateVerify::Program& expected)
{
    const QByteArray block = VersionBlock::fromBytes(bytes);
    FUZZ_CHECK(!block.isEmpty(), QStringLiteral("name"), expected.name);
    const QStringList entries = modFile::VersionEntries(block);
    FUZZ_CHECK(entries.value(5).compare(QStringLiteral("OriginalFilename: ") + expected.name,
                                        Qt::CaseInsensitive) == 0,
               QStringLiteral("entry"), entries.value(5), QStringLiteral("name"), expected.name);
    FUZZ_CHECK(UpdateVerify::BlockRevision(block).value_or(-1) >= expected.minimumRevision,
               QStringLiteral("name"), expected.name);
}

// The announcement's revision: its leading number (Val) rounded half to even; nothing
// when that is no 32-bit number.
void checkAnnouncement(const QByteArray& bytes)
{
    const QString text = QString::fromLocal8Bit(bytes.left(20));
    const auto revision = modAutoUpdateV1_Download::RevisionFromText(text);
    const double value = Val(text);
    const double rounded = std::nearbyint(value);
    if (std::isnan(rounded) || rounded < std::numeric_limits<qint32>::min() ||
        rounded > std::numeric_limits<qint32>::max()) {
        FUZZ_CHECK(!revision, QStringLiteral("text"), text);
        return;
    }
    FUZZ_CHECK(revision && *revision == qint32(rounded), QStringLiteral("text"), text);
    // Halves go to the even neighbour.
    if (value - std::floor(value) == 0.5)
        FUZZ_CHECK(*revision % 2 == 0, QStringLiteral("text"), text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The program announced: its name up to a line end, then three bytes of its revision.
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype nameEnd = input.indexOf('\n') < 0 ? input.size() : input.indexOf('\n');
    UpdateVerify::Program expected{QString::fromUtf8(input.left(nameEnd)), 0};
    const QByteArray revision = input.mid(nameEnd + 1, 3);
    for (const char byte : revision)
        expected.minimumRevision = expected.minimumRevision * 256 + quint8(byte);
    const QByteArray rest = input.mid(nameEnd + 1 + 3);
    FuzzedDataProvider provider(reinterpret_cast<const uint8_t*>(rest.constData()), size_t(rest.size()));
    UpdateVerify::setPublicKey(keys().publicHex());

    switch (data[0] % 4) {
    case 0: {
        // Garbage, with a signature of garbage (or of another file, or none).
        const QByteArray bytes = QByteArray::fromStdString(provider.ConsumeRandomLengthString(4096));
        const int kind = provider.ConsumeIntegralInRange<int>(0, 2);
        std::optional<QByteArray> signature;
        if (kind == 1)
            signature = QByteArray::fromStdString(provider.ConsumeRandomLengthString(128));
        else if (kind == 2)
            signature = keys().sign(bytes + 'x');
        const Refusal file = UpdateVerify::checkFile(bytes, signature);
        const Refusal program = UpdateVerify::checkProgram(bytes, signature, expected);
        // Only the owner's own signature over exactly these bytes verifies.
        const bool signedByOwner = signature && *signature == keys().sign(bytes);
        FUZZ_CHECK(signedByOwner || file != Refusal::None, QStringLiteral("bytes"), bytes,
                   QStringLiteral("refusal"), refusalText(file));
        FUZZ_CHECK(signedByOwner || program != Refusal::None, QStringLiteral("bytes"), bytes);
        checkAnnouncement(bytes);
        break;
    }
    case 1: {
        // A signed file, then one bit of it or of its signature changed.
        const QByteArray bytes = QByteArray::fromStdString(provider.ConsumeRandomLengthString(65536));
        const QByteArray signature = keys().sign(bytes);
        FUZZ_CHECK(UpdateVerify::checkFile(bytes, signature) == Refusal::None, QStringLiteral("bytes"),
                   bytes);
        const Refusal program = UpdateVerify::checkProgram(bytes, signature, expected);
        if (program == Refusal::None)
            checkAccepted(bytes, expected);
        checkAnnouncement(bytes);
        const size_t bit = provider.ConsumeIntegral<size_t>() % size_t((bytes.size() + signature.size()) * 8);
        QByteArray changedBytes = bytes, changedSignature = signature;
        QByteArray& target = bit < size_t(bytes.size()) * 8 ? changedBytes : changedSignature;
        const size_t at = bit < size_t(bytes.size()) * 8 ? bit : bit - size_t(bytes.size()) * 8;
        target[qsizetype(at / 8)] = char(target[qsizetype(at / 8)] ^ (1 << (at % 8)));
        FUZZ_CHECK(UpdateVerify::checkFile(changedBytes, changedSignature) != Refusal::None,
                   QStringLiteral("bytes"), bytes);
        FUZZ_CHECK(UpdateVerify::checkProgram(changedBytes, changedSignature, expected) != Refusal::None,
                   QStringLiteral("bytes"), bytes);
        break;
    }
    case 2: {
        // A malformed or other key: the owner's signature counts for nothing under it.
        const std::string key = provider.ConsumeRandomLengthString(80);
        const QString keyText = QString::fromStdString(key);
        const QByteArray bytes = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
        UpdateVerify::setPublicKey(keyText);
        if (keyText.compare(keys().publicHex(), Qt::CaseInsensitive) != 0 && !keyText.isEmpty()) {
            FUZZ_CHECK(UpdateVerify::checkFile(bytes, keys().sign(bytes)) != Refusal::None,
                       QStringLiteral("key"), keyText);
            FUZZ_CHECK(UpdateVerify::checkProgram(bytes, keys().sign(bytes), expected) != Refusal::None,
                       QStringLiteral("key"), keyText);
        }
        UpdateVerify::setPublicKey(keys().publicHex());
        break;
    }
    case 3: {
        // A program from the server with its own signature: accepted only as the one expected.
        const QByteArray bytes = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
        if (UpdateVerify::checkProgram(bytes, keys().sign(bytes), expected) == Refusal::None)
            checkAccepted(bytes, expected);
        // Without a key no signature is asked for; the program must still be the one expected.
        UpdateVerify::setPublicKey(QString());
        if (UpdateVerify::checkProgram(bytes, std::nullopt, expected) == Refusal::None)
            checkAccepted(bytes, expected);
        UpdateVerify::setPublicKey(keys().publicHex());
        break;
    }
    }
    return 0;
}

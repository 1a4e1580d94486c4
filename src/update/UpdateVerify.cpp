/*
 * Decides whether downloaded bytes are accepted: an Ed25519 detached-signature check through
 * libsodium when a public key is configured, and for programs a check of the version block's
 * original filename, revision and whole version. checkProgram runs its steps in a fixed order and
 * returns the first refusal, so bytes that fail the signature are never parsed for a version
 * block. The key comes from a process-wide override set by setPublicKey, else the deployment
 * constant, and is read afresh on every check, so a change applies to the next call. Version texts
 * are taken from fixed positions of the list modFile::VersionEntries yields.
 */
#include "UpdateVerify.h"

#include "Deployment.h"
#include "VersionBlock.h"
#include "modFile.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace UpdateVerify {
namespace {

// When set, replaces the deployment key for every check; an empty string here turns signature
// checking off, since keyConfigured only tests for emptiness.
std::optional<QString> g_keyOverride;

QString keyText()
{
    return g_keyOverride ? *g_keyOverride : QString::fromLatin1(Deployment::UpdatePublicKey);
}

// The 32 key bytes; anything else (a malformed key) verifies nothing.
QByteArray keyBytes(const QString& hex)
{
    const QByteArray text = hex.toLatin1();
    // A key is exactly two hex digits per key byte; any other length gives an empty array, which
    // signatureRefusal turns into BadSignature.
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return {};
    // QByteArray::fromHex skips characters it cannot read, so non-hex characters are refused here
    // rather than silently producing a shorter or different key.
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return QByteArray::fromHex(text);
}

bool sodiumReady()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init must succeed before any verification; call_once runs it once per process even
    // with concurrent callers, and a failure is remembered, so every later check refuses.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

Refusal signatureRefusal(const QByteArray& bytes, const std::optional<QByteArray>& signature)
{
    // Without a key no signature is required, so even a missing one passes.
    if (!keyConfigured())
        return Refusal::None;
    if (!signature)
        return Refusal::NoSignature;
    const QByteArray key = keyBytes(keyText());
    // Because a key is configured, a malformed key, a signature of the wrong length or an unusable
    // library all refuse rather than pass.
    if (!sodiumReady() || key.size() != crypto_sign_PUBLICKEYBYTES || signature->size() != crypto_sign_BYTES)
        return Refusal::BadSignature;
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                               reinterpret_cast<const unsigned char*>(bytes.constData()),
                                               static_cast<unsigned long long>(bytes.size()),
                                               reinterpret_cast<const unsigned char*>(key.constData()));
    // crypto_sign_verify_detached returns 0 only when the signature matches the key over all of
    // bytes.
    return rc == 0 ? Refusal::None : Refusal::BadSignature;
}

// The value of entry `index` of the version entries ("name: value").
QString entryValue(const QStringList& entries, qsizetype index)
{
    const QString entry = entries.value(index);
    // Everything after the first ": ": for "FileVersion: 1.00.0007" that is "1.00.0007".
    return entry.mid(entry.indexOf(QStringLiteral(": ")) + 2);
}

// Positions in the list modFile::VersionEntries returns; a missing index gives an empty value,
// which matches no nonempty name and parses as no number.
constexpr qsizetype FileVersionEntry = 2;
constexpr qsizetype OriginalFilenameEntry = 5;

} // namespace

QString describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return QStringLiteral("accepted");
    case Refusal::Empty: return QStringLiteral("empty");
    case Refusal::NoSignature: return QStringLiteral("no signature");
    case Refusal::BadSignature: return QStringLiteral("signature does not match");
    case Refusal::NoVersionBlock: return QStringLiteral("no version information");
    case Refusal::OtherProgram: return QStringLiteral("a different program");
    case Refusal::OldRevision: return QStringLiteral("older than announced");
    case Refusal::NotNewer: return QStringLiteral("not newer than the installed copy");
    }
    // Reached only for a value outside the enumerators, which yields an empty text.
    return {};
}

Refusal checkFile(const QByteArray& bytes, const std::optional<QByteArray>& signature)
{
    return signatureRefusal(bytes, signature);
}

Refusal checkProgram(const QByteArray& bytes, const std::optional<QByteArray>& signature, const Program& expected)
{
    // Empty bytes are refused before the signature check, so even with no key configured an empty
    // download never passes.
    if (bytes.isEmpty())
        return Refusal::Empty;
    // The signature is checked before any parsing, so an unsigned or altered file is never read as
    // a program.
    if (const Refusal refusal = signatureRefusal(bytes, signature); refusal != Refusal::None)
        return refusal;
    const QByteArray block = VersionBlock::fromBytes(bytes);
    if (block.isEmpty())
        return Refusal::NoVersionBlock;
    const QStringList entries = modFile::VersionEntries(block);
    // Letter case is ignored: "APP.EXE" matches an expected "app.exe".
    if (entryValue(entries, OriginalFilenameEntry).compare(expected.name, Qt::CaseInsensitive) != 0)
        return Refusal::OtherProgram;
    // A missing revision counts as -1, so it fails any minimumRevision of 0 or more, including the
    // default.
    if (BlockRevision(block).value_or(-1) < expected.minimumRevision)
        return Refusal::OldRevision;
    // Only when the installed copy has a version; a download with no parseable version is then
    // refused, and an equal version also counts as not newer.
    if (expected.newerThan) {
        const std::optional<Version> version = BlockVersion(block);
        if (!version || CompareVersions(*version, *expected.newerThan) <= 0)
            return Refusal::NotNewer;
    }
    return Refusal::None;
}

std::optional<int> BlockRevision(const QByteArray& block)
{
    if (block.isEmpty())
        return std::nullopt;
    const QString number = entryValue(modFile::VersionEntries(block), FileVersionEntry);
    // The revision is the last dotted number: "1.00.0007" gives 7; text with no point gives
    // nothing.
    const qsizetype point = number.lastIndexOf(QLatin1Char('.'));
    bool ok = false;
    const int revision = number.mid(point + 1).toInt(&ok);
    // toInt refuses an empty remainder, so "1.00." gives nothing as well.
    if (point < 0 || !ok)
        return std::nullopt;
    return revision;
}

std::optional<Version> BlockVersion(const QByteArray& block)
{
    if (block.isEmpty())
        return std::nullopt;
    return ParseVersion(entryValue(modFile::VersionEntries(block), FileVersionEntry));
}

std::optional<Version> ParseVersion(const QString& text)
{
    Version version;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        // Digits only: no sign, no blank, nothing toInt would take besides.
        bool ok = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        const int number = ok ? part.toInt(&ok) : 0;
        if (!ok)
            return std::nullopt;
        version.append(number);
    }
    return version;
}

int CompareVersions(const Version& a, const Version& b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool keyConfigured()
{
    return !keyText().isEmpty();
}

void setPublicKey(const std::optional<QString>& hex)
{
    // nullopt restores the deployment key; an empty string disables signature checks.
    g_keyOverride = hex;
}

QString SignatureName(const QString& fileName)
{
    // The suffix goes after the whole name or URL: "app.exe" becomes "app.exe.sig".
    return fileName + QStringLiteral(".sig");
}

} // namespace UpdateVerify

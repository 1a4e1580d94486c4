#pragma once
// The one place that decides whether a file from the update server may be
// written into the program folder or run. The launcher, the updater and the
// file changer all ask here, and nowhere else.
//
// Every file the server offers has a detached Ed25519 signature beside it
// (<file>.sig, 64 bytes). When the deployment has a public key, a file counts
// only with a good signature by that key over all of its bytes; without a key
// signatures are not looked at. A program must in any case be one of ours: a
// version block naming it, of at least the revision announced for it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace UpdateVerify {

enum class Refusal {
    None,
    Empty,          // no bytes at all
    NoSignature,    // a key is configured and the server has no signature
    BadSignature,   // not signed by the configured key over exactly these bytes
    NoVersionBlock, // not a program with a version block (an error page, a cut-short file)
    OtherProgram,   // the version block names another program
    OldRevision,    // older than the revision announced for it
    NotNewer,       // not newer than the copy it would replace, by its whole version
};

// What the refusal means, for the companions' messages.
QString describe(Refusal refusal);

// A version as its numbers, left to right: "1.00.0007" is 1, 0, 7.
using Version = QList<int>;

// The expectations a downloaded program must meet.
struct Program
{
    QString name; // the file name it is installed under (letter case aside)
    int minimumRevision = 0;
    // The version of the copy it would replace, when that has one: a download must be newer by
    // its whole version, so that an older release never passes for a newer one by its last number.
    std::optional<Version> newerThan = std::nullopt;
};

// Any file (a version file): the signature check alone.
Refusal checkFile(const QByteArray& bytes, const std::optional<QByteArray>& signature);
// A program: the signature, then its version block.
Refusal checkProgram(const QByteArray& bytes, const std::optional<QByteArray>& signature, const Program& expected);

// The revision a version block states: the number after the last "." of its
// FileVersion text. Nothing without one.
std::optional<int> BlockRevision(const QByteArray& block);

// The version a version block states: the numbers of its FileVersion text. Nothing
// without one made of numbers and points only.
std::optional<Version> BlockVersion(const QByteArray& block);
// The numbers of a version text such as "1.00.0007"; nothing unless it is decimal numbers
// separated by ".".
std::optional<Version> ParseVersion(const QString& text);
// Below zero, zero or above zero as a is older than, the same as or newer than b: number by
// number from the left, numerically; a missing number counts as 0 (1.1 is 1.1.0).
int CompareVersions(const Version& a, const Version& b);

// Whether signatures are checked: a public key is configured.
bool keyConfigured();
// The key is the deployment's; tests put another in place (hex, empty for
// none) and restore the deployment's with nothing.
void setPublicKey(const std::optional<QString>& hex);

// The signature file of a file: its name + ".sig".
QString SignatureName(const QString& fileName);

} // namespace UpdateVerify

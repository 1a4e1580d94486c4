#pragma once
// Reads from the update download server: the version files and the programs.
// Every read is bounded in time and size (HttpFetch) and shows a progress
// window when it takes longer than half a second. What is read is checked by
// UpdateVerify before anyone uses it. A read the operator cancels through that
// window fails; ProgressPort::cancelled() tells the two apart.

#include "UpdateVerify.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace modAutoUpdateV1_Download {

// The update server's address with "/download/자동업데이트_v1/": every server
// file is this plus its file name.
QString UpdateBaseAddress();
// Points the update at another server (scheme, host and port); an empty text
// restores the deployment value.
void setUpdateServer(const QString& server);

// Name of the version file of a program: its file name up to the last "."
// (the whole name when it has none) followed by "_lastver.txt".
QString VersionFileName(const QString& fileName);

// The revision a version file states: the number at the start of its text,
// rounded to the nearest integer with halves going to the even one; no number
// gives 0. Nothing when the number does not fit a 32-bit integer.
std::optional<qint32> RevisionFromText(const QString& text);

// The revision a program carries: the number after the last "." of its short
// version number (GetFileVerNum, normalised). Nothing without one.
std::optional<int> ProgramFileRevision(const QString& path);
// The whole version a program carries (all numbers of its FileVersion); nothing without one.
std::optional<UpdateVerify::Version> ProgramFileVersion(const QString& path);

// The first 20 bytes at most of a resource, fetched fresh from the server,
// converted from the system code page; empty on any failure. With a public key
// configured the whole file (4 KiB at most) is read and must carry a good
// signature, or it counts as a failure too.
QString ReadUrlText(const QString& url);

// A program from the server that UpdateVerify accepted, with its signature
// (empty when no key is configured).
struct CheckedProgram
{
    QByteArray bytes;
    QByteArray signature;
};
// Fetches a program and its signature into memory and checks them; nothing is
// written anywhere. Nothing when the read fails, is cancelled or the check
// refuses it; then `failure` (when given) says why.
std::optional<CheckedProgram> FetchProgram(const QString& url, const UpdateVerify::Program& expected,
                                           QString* failure = nullptr);

// Downloads a program to a local file, writing over an existing one, and makes
// it executable. True only when the whole program arrived and was accepted;
// otherwise the local file stays as it was.
bool DownloadFile(const QString& url, const QString& localPath, const UpdateVerify::Program& expected);

// Caption of the update's message boxes and progress window: the program
// title, also before Main has recorded it.
QString UpdateCaption();

} // namespace modAutoUpdateV1_Download

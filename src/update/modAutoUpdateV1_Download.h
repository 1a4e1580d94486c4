#pragma once
// Reads from the update download server: the version files and the programs.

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

// The first 20 bytes at most of a resource, fetched fresh from the server,
// converted from the system code page; empty on any failure.
QString ReadUrlText(const QString& url);

// Downloads a URL to a local file, writing over an existing one. True only when
// the whole resource arrived; otherwise the local file stays as it was.
bool DownloadFile(const QString& url, const QString& localPath);

} // namespace modAutoUpdateV1_Download

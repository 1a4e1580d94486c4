#pragma once
// AutoUpdateV1.ini beside the companions: the update server they ask, and the
// revisions of programs that the file changer had to roll back.
//
//   [AutoUpdate]
//   Server=http://host:port        (the deployment's update server when absent)
//   [RolledBack]
//   <file name>=<revision>         (not fetched again; a newer revision is)

#include <QString>

#include <optional>

namespace CompanionSettings {

QString server(const QString& folder);

std::optional<int> rolledBackRevision(const QString& folder, const QString& fileName);
bool recordRollback(const QString& folder, const QString& fileName, int revision);

} // namespace CompanionSettings

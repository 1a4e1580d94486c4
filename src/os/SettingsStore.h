#pragma once
// Per-user settings store: string values by application name, section and key,
// kept as one INI file per application name under the user's configuration
// folder. The files are readable by their owner only (a password may be kept).

#include <QString>

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
// Returns false when the value could not be stored.
bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);

namespace SettingsStore {
// Folder holding the files; tests point it at a temporary folder. Empty restores the default.
void setRoot(const QString& folder);
QString root();
// The root where none was set: a folder of the user's configuration (Windows:
// the key of the classic settings under HKEY_CURRENT_USER).
QString defaultRoot();
QString filePath(const QString& appName);
} // namespace SettingsStore

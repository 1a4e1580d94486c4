#pragma once
// Reading string values of the system registry below HKEY_LOCAL_MACHINE.
// Linux has no registry: every value is absent there.

#include <QString>

#include <optional>

namespace Registry {

// The string value `name` of `key` (for example "Software\Microsoft\DataAccess"),
// or nothing when the key cannot be opened or holds no such string.
std::optional<QString> machineString(const QString& key, const QString& name);

} // namespace Registry

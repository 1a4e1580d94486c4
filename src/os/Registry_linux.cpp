/*
 * Linux has no registry, so every lookup answers nothing.
 */
#include "Registry.h"

namespace Registry {

std::optional<QString> machineString(const QString&, const QString&)
{
    return std::nullopt;
}

} // namespace Registry

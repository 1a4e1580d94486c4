/*
 * Keeps the store's root folder; an empty one means defaultRoot() instead.
 */
#include "SettingsStore.h"

namespace SettingsStore {
namespace {
QString g_root;
}

void setRoot(const QString& folder)
{
    g_root = folder;
}

QString root()
{
    return g_root.isEmpty() ? defaultRoot() : g_root;
}

} // namespace SettingsStore

#include "ProtectedText.h"

#include "SettingsStore.h"

QString GetProtectedSetting(const QString& appName, const QString& section, const QString& key,
                            const QByteArray& purpose, const QString& defaultValue)
{
    // A value nobody stored reads as the default, not as an unreadable one.
    const QString absent = QStringLiteral("\x01absent");
    const QString stored = GetSetting(appName, section, key, absent);
    if (stored == absent)
        return defaultValue;
    const QString clear = ProtectedText::unprotect(stored, purpose);
    if (!clear.isEmpty() && clear == stored) {
        // Kept in clear text by an earlier build: from now on protected.
        const QString sealed = ProtectedText::protect(clear, purpose);
        if (!sealed.isEmpty() && sealed != stored)
            SaveSetting(appName, section, key, sealed);
    }
    return clear;
}

bool SaveProtectedSetting(const QString& appName, const QString& section, const QString& key,
                          const QByteArray& purpose, const QString& value)
{
    const QString sealed = ProtectedText::protect(value, purpose);
    if (sealed.isEmpty() && !value.isEmpty()) {
        SaveSetting(appName, section, key, QString());
        return false;
    }
    return SaveSetting(appName, section, key, sealed);
}

#pragma once
// Secrets kept at rest in the per-user settings store (the remembered
// password). Where the system offers per-user data protection (Windows:
// CryptProtectData) the stored text is a protected form that only this user
// account, on this machine, can turn back; elsewhere it is the clear text, and
// the store's owner-only file is what protects it.

#include <QByteArray>
#include <QString>

namespace ProtectedText {

// Ties a protected value to its use: a value protected for another purpose
// (or by another program of the same user) does not unprotect under this one.
inline const QByteArray RememberedPassword = QByteArrayLiteral("csadmin remembered password v1");

// The text to store for clear. Empty stays empty (nothing remembered). Returns
// an empty text when the system refuses to protect it: nothing is better than
// a secret in clear text where it should have been protected.
QString protect(const QString& clear, const QByteArray& purpose);

// The clear text of what protect() made for purpose. A value stored in clear
// text by an earlier build reads as it is. A protected value that cannot be
// turned back (another user's, another purpose's, damaged) reads as empty.
QString unprotect(const QString& stored, const QByteArray& purpose);

} // namespace ProtectedText

// A secret in the settings store, by application name, section and key like
// GetSetting/SaveSetting. A value that an earlier build kept in clear text is
// read as it is and at once stored again in the protected form, so that it does
// not stay readable where the platform can protect it.
QString GetProtectedSetting(const QString& appName, const QString& section, const QString& key,
                            const QByteArray& purpose, const QString& defaultValue = QString());
// Returns false when the value could not be protected or stored; a value that
// cannot be protected is stored empty, so an older secret does not linger.
bool SaveProtectedSetting(const QString& appName, const QString& section, const QString& key,
                          const QByteArray& purpose, const QString& value);

#include "ProtectedText.h"

// No per-user data protection of the system here: the value stays as it is, in
// the settings store's file that only its owner can read (mode 0600).

namespace ProtectedText {

QString protect(const QString& clear, const QByteArray&)
{
    return clear;
}

QString unprotect(const QString& stored, const QByteArray&)
{
    return stored;
}

} // namespace ProtectedText

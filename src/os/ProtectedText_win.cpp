#include "ProtectedText.h"

#include <windows.h>

#include <dpapi.h>

// The protected form is "dpapi:" followed by the base64 of the blob that
// CryptProtectData makes for the current user with the purpose as its entropy.
// A password an earlier build stored is clear text and has no such prefix; in
// the unlikely case that one does start with it, it does not unprotect and so
// reads as no password: the operator types it once more, and it is stored
// protected from then on.

namespace ProtectedText {
namespace {

const QString Prefix = QStringLiteral("dpapi:");
const wchar_t Description[] = L"csadmin";

DATA_BLOB blobOf(const QByteArray& bytes)
{
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
    return blob;
}

// Takes the system's output blob and frees it, wiping the clear bytes it held.
QByteArray takeBlob(DATA_BLOB& blob, bool wipe)
{
    QByteArray bytes(reinterpret_cast<const char*>(blob.pbData), static_cast<qsizetype>(blob.cbData));
    if (wipe)
        ::SecureZeroMemory(blob.pbData, blob.cbData);
    ::LocalFree(blob.pbData);
    blob.pbData = nullptr;
    return bytes;
}

} // namespace

QString protect(const QString& clear, const QByteArray& purpose)
{
    if (clear.isEmpty())
        return QString();
    QByteArray bytes = clear.toUtf8();
    DATA_BLOB in = blobOf(bytes);
    DATA_BLOB entropy = blobOf(purpose);
    DATA_BLOB out{};
    const BOOL ok = ::CryptProtectData(&in, Description, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    ::SecureZeroMemory(bytes.data(), static_cast<SIZE_T>(bytes.size()));
    if (!ok)
        return QString();
    return Prefix + QString::fromLatin1(takeBlob(out, false).toBase64());
}

QString unprotect(const QString& stored, const QByteArray& purpose)
{
    if (!stored.startsWith(Prefix))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(QStringView(stored).sliced(Prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return QString();
    DATA_BLOB in = blobOf(decoded.decoded);
    DATA_BLOB entropy = blobOf(purpose);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return QString();
    QByteArray bytes = takeBlob(out, true);
    // Only text this program protected comes back: UTF-8 with no NUL in it.
    QString clear = QString::fromUtf8(bytes);
    const bool text = !bytes.contains('\0') && clear.toUtf8() == bytes;
    ::SecureZeroMemory(bytes.data(), static_cast<SIZE_T>(bytes.size()));
    return text ? clear : QString();
}

} // namespace ProtectedText

// The publisher's tool for signed update files.
//
//   update-sign keygen <secret key file> <public key file>
//       Makes an Ed25519 key pair. The secret key file (hex, readable by its
//       owner only) signs releases and never leaves the publisher; the public
//       key (hex, also printed) is what builds are configured with
//       (ACCT_UPDATE_PUBLIC_KEY). Existing files are never written over.
//   update-sign sign <secret key file> <folder>
//       Writes <file>.sig, the detached signature, beside every file of the
//       folder (not into subfolders; .sig files themselves are skipped).
//   update-sign verify <public key file> <folder>
//       Checks every file of the folder against its .sig the way the program
//       does; lists each file and exits 1 when any is refused.
//
// Exit status: 0 done, 1 failed, 2 malformed call.

#include "os/ProgramFiles.h"
#include "update/UpdateVerify.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <optional>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "update-sign: %s\n", qPrintable(message));
    return 1;
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The hex text of a key file as bytes, exactly `size` of them.
std::optional<QByteArray> readKey(const QString& path, qsizetype size)
{
    const auto text = readFile(path);
    if (!text)
        return std::nullopt;
    const QByteArray hex = text->trimmed();
    if (hex.size() != 2 * size)
        return std::nullopt;
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

bool writeNew(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) && file.write(bytes) == bytes.size()
           && file.flush();
}

QStringList filesToSign(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (!name.endsWith(QLatin1String(".sig")))
            files << name;
    }
    return files;
}

int keygen(const QString& secretPath, const QString& publicPath)
{
    if (QFile::exists(secretPath) || QFile::exists(publicPath))
        return fail(QStringLiteral("%1 or %2 exists already; keys are never written over").arg(secretPath, publicPath));
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    QByteArray secretHex = QByteArray(reinterpret_cast<const char*>(secretKey), sizeof secretKey).toHex() + '\n';
    sodium_memzero(secretKey, sizeof secretKey);
    const QByteArray publicHex = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex();
    const bool written = writeNew(secretPath, secretHex, QFile::ReadOwner | QFile::WriteOwner)
                         && writeNew(publicPath, publicHex + '\n',
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    sodium_memzero(secretHex.data(), static_cast<size_t>(secretHex.size()));
    if (!written)
        return fail(QStringLiteral("cannot write the key files"));
    std::printf("public key: %s\nconfigure builds with -DACCT_UPDATE_PUBLIC_KEY=%s\n", publicHex.constData(),
                publicHex.constData());
    return 0;
}

int sign(const QString& secretPath, const QString& folder)
{
    auto secretKey = readKey(secretPath, crypto_sign_SECRETKEYBYTES);
    if (!secretKey)
        return fail(QStringLiteral("%1 is not a secret key file of this tool").arg(secretPath));
    int status = 0;
    for (const QString& name : filesToSign(folder)) {
        const QString path = QDir(folder).filePath(name);
        const auto bytes = readFile(path);
        unsigned char signature[crypto_sign_BYTES];
        if (!bytes
            || crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes->constData()),
                                    static_cast<unsigned long long>(bytes->size()),
                                    reinterpret_cast<const unsigned char*>(secretKey->constData()))
                   != 0
            || !ProgramFiles::write(UpdateVerify::SignatureName(path),
                                    QByteArray(reinterpret_cast<const char*>(signature), sizeof signature), false)) {
            status = fail(QStringLiteral("cannot sign %1").arg(path));
            continue;
        }
        std::printf("signed %s\n", qPrintable(name));
    }
    sodium_memzero(secretKey->data(), static_cast<size_t>(secretKey->size()));
    return status;
}

int verify(const QString& publicPath, const QString& folder)
{
    const auto publicKey = readKey(publicPath, crypto_sign_PUBLICKEYBYTES);
    if (!publicKey)
        return fail(QStringLiteral("%1 is not a public key file of this tool").arg(publicPath));
    UpdateVerify::setPublicKey(QString::fromLatin1(publicKey->toHex()));
    int status = 0;
    for (const QString& name : filesToSign(folder)) {
        const QString path = QDir(folder).filePath(name);
        const auto refusal = UpdateVerify::checkFile(readFile(path).value_or(QByteArray()),
                                                     readFile(UpdateVerify::SignatureName(path)));
        std::printf("%s %s\n", qPrintable(UpdateVerify::describe(refusal)), qPrintable(name));
        if (refusal != UpdateVerify::Refusal::None)
            status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium cannot start"));
    if (args.size() == 3 && args[0] == QLatin1String("keygen"))
        return keygen(args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("sign"))
        return sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("verify"))
        return verify(args[1], args[2]);
    std::fprintf(stderr, "usage: update-sign keygen <secret key file> <public key file>\n"
                         "       update-sign sign <secret key file> <folder>\n"
                         "       update-sign verify <public key file> <folder>\n");
    return 2;
}

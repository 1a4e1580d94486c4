/*
 * Ed25519 signatures through libsodium for the update tests. The demo key is loaded once from the
 * hex secret key in the file DEMO_UPDATE_KEY, and its public key is derived from it; newKey makes
 * pairs the build does not know. sign makes a detached signature, and serveSigned puts a file and
 * its signature into the server's update folder.
 */
#include "UpdateSigning.h"

#include "Deployment.h"
#include "LoopbackHttpServer.h"

#include <QFile>

#include <sodium.h>

namespace UpdateSigning {

KeyPair demoKey()
{
    // The static local runs the lambda only once. An unreadable file or a key of the wrong length
    // leaves publicKey empty.
    static const KeyPair key = [] {
        KeyPair pair;
        QFile file(QStringLiteral(DEMO_UPDATE_KEY));
        if (file.open(QIODevice::ReadOnly))
            pair.secretKey = QByteArray::fromHex(file.readAll().trimmed());
        // A libsodium secret key is 64 bytes, 128 hex digits, and already contains the public key
        // that sk_to_pk copies out.
        if (pair.secretKey.size() == crypto_sign_SECRETKEYBYTES) {
            pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
            crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                                         reinterpret_cast<const unsigned char*>(pair.secretKey.constData()));
        }
        return pair;
    }();
    return key;
}

KeyPair newKey()
{
    KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray sign(const QByteArray& bytes, const KeyPair& key)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The signature length is fixed at crypto_sign_BYTES, so no length output is requested.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()),
                         reinterpret_cast<const unsigned char*>(key.secretKey.constData()));
    return signature;
}

bool buildUsesDemoKey()
{
    // The emptiness check keeps a demo key that failed to load from ever matching. The hex
    // comparison ignores case.
    return !demoKey().publicKey.isEmpty()
           && QString::fromLatin1(Deployment::UpdatePublicKey).compare(demoKey().publicHex(), Qt::CaseInsensitive) == 0;
}

void serveSigned(LoopbackHttpServer& server, const QString& name, const QByteArray& bytes, const KeyPair& key)
{
    server.putUpdateFile(name, bytes);
    // The signature is stored raw, not as hex, under the file name plus ".sig".
    server.putUpdateFile(name + QStringLiteral(".sig"), sign(bytes, key));
}

} // namespace UpdateSigning

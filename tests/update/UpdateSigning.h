#pragma once
// Signing for the update tests: the demo key of scripts/serve-updates, which
// the test build verifies against, and fresh keys that it does not know.

#include <QByteArray>
#include <QString>

class LoopbackHttpServer;

namespace UpdateSigning {

struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
    QString publicHex() const { return QString::fromLatin1(publicKey.toHex()); }
};

KeyPair demoKey();
KeyPair newKey();

QByteArray sign(const QByteArray& bytes, const KeyPair& key = demoKey());

// Whether the build verifies against the demo key, as scripts/test configures it.
bool buildUsesDemoKey();

// A file of the update folder with its signature beside it.
void serveSigned(LoopbackHttpServer& server, const QString& name, const QByteArray& bytes,
                 const KeyPair& key = demoKey());

} // namespace UpdateSigning

#include "SessionBus.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

namespace {

const char* const AddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// The bus library's address for "no bus": every attempt to connect fails at once.
const QByteArray NoBus = QByteArrayLiteral("disabled:");

} // namespace

namespace SessionBus {

void noneWhereAbsent()
{
    if (qEnvironmentVariableIsSet(AddressVariable))
        return;
    // A session of the system's service manager keeps its bus there, where the library looks
    // before it would start one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return;
    qputenv(AddressVariable, NoBus);
}

bool named()
{
    const QByteArray address = qgetenv(AddressVariable);
    return !address.isEmpty() && address != NoBus;
}

} // namespace SessionBus

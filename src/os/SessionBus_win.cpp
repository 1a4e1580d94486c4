#include "SessionBus.h"

// Windows has no session message bus: the toolkit speaks to the system's own accessibility.
namespace SessionBus {

void noneWhereAbsent() {}

bool named()
{
    return false;
}

} // namespace SessionBus

#pragma once
// The system's own sockets backend, one file per platform.

#include "Sockets.h"

namespace Sockets {
Backend& systemBackend();
}

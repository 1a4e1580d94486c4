/*
 * Asks the C runtime heap to give unused memory back to the system.
 */
#include "FreeMemory.h"

#include <malloc.h>

namespace FreeMemory {

void giveBack()
{
    _heapmin();
}

} // namespace FreeMemory

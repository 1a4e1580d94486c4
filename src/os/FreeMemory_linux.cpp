/*
 * Asks glibc to release free heap memory to the system.
 */
#include "FreeMemory.h"

#include <malloc.h>

namespace FreeMemory {

void giveBack()
{
    // The argument 0 leaves no extra padding kept at the top of the heap.
    malloc_trim(0);
}

} // namespace FreeMemory

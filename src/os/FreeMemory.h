#pragma once
// Memory the program has freed but the allocator still keeps. The C library holds freed blocks
// for the next allocation, and a block still in use above them pins them all: after a day of
// large results come and gone, what a process holds creeps up although it uses no more.

namespace FreeMemory {

// Hands the free pages the allocator keeps back to the system. It walks every free block: on a
// heap of a hundred megabytes cut into hundreds of thousands of pieces it took 10-25 ms, so it
// belongs after a large piece of work, not inside one.
void giveBack();

} // namespace FreeMemory

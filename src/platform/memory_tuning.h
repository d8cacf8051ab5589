// Memory tuning for the command-line host, whose commands each build a whole
// graph in a fresh process, answer and exit.
//
// Such a process touches tens of megabytes of new heap within a fraction of a
// second, and with ordinary 4 KiB pages much of that time goes to page faults
// (each one dear on a virtual machine). Where the kernel grants transparent
// huge pages only to memory that asks for them (the common "madvise" mode),
// the allocator asks for none. preferHugePagesForHeap() grows the heap once by
// a large reservation of address space, asks for huge pages there, and has
// blocks of up to 32 MiB taken from the heap rather than mapped one by one.
// Pages are still only used as they are touched, and the first megabyte of
// the reservation keeps ordinary pages: a small command's peak memory stays
// where it was.
//
// Caller's guarantee: one call, first thing in main, before any thread is
// started; nothing else in the process tunes the allocator. Never fails and
// changes no result: where transparent huge pages are off or unknown, the
// kernel accounts address space strictly, or the reservation is refused, the
// allocator keeps its defaults; past the reservation the heap grows as it
// would have. Memory freed inside the reservation stays with the process for
// reuse (as a long-running `widget --watch` reuses it) instead of going back
// to the system; past it, the heap is trimmed as usual.
#ifndef OVRA_PLATFORM_MEMORY_TUNING_H_
#define OVRA_PLATFORM_MEMORY_TUNING_H_

namespace ovra {

void preferHugePagesForHeap();

}  // namespace ovra

#endif  // OVRA_PLATFORM_MEMORY_TUNING_H_

#include "platform/memory_tuning.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

// Address space only: the kernel backs it as it is touched.
constexpr std::size_t kReservation = std::size_t{256} << 20;
// The largest block taken from the heap (the most glibc's own adaptive
// threshold ever reaches); larger ones are mapped alone.
constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;
// glibc's default slack kept above the heap's top when it grows or trims.
constexpr std::size_t kDefaultTopPad = std::size_t{128} << 10;
// The block whose allocation grows the heap by the reservation.
constexpr std::size_t kProbe = std::size_t{1} << 20;
// The start of the reservation keeps ordinary pages: a command on a small
// workspace uses less heap than this, and a huge page it touched would count
// whole in its peak memory.
constexpr std::size_t kOrdinaryStart = std::size_t{1} << 20;

// A kernel setting's text; empty when it cannot be read.
std::string setting(const std::string& path) {
  try {
    return readFile(path).value_or(std::string());
  } catch (const FileError&) {
    return std::string();
  }
}

// Whether the kernel hands out transparent huge pages, to every process or on
// request, and would not count an untouched reservation against a strict
// limit of committed memory.
bool reservationWorthwhile() {
  const std::string mode = setting("/sys/kernel/mm/transparent_hugepage/enabled");
  if (mode.find("[always]") == std::string::npos && mode.find("[madvise]") == std::string::npos) return false;
  const std::string overcommit = setting("/proc/sys/vm/overcommit_memory");
  return !overcommit.empty() && overcommit.front() != '2';
}

// Asks for huge pages on the whole pages of [from, to).
void adviseHugePages(const char* from, const char* to) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto mask = static_cast<std::uintptr_t>(page) - 1;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + mask) & ~mask;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~mask;
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

void preferHugePagesForHeap() {
  if (!reservationWorthwhile()) return;
  // Setting any of these turns off glibc's adaptive thresholds, so all three
  // are set. Trimming starts only once more than the reservation lies free
  // at the top, so the freed probe below does not hand the reservation back.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReservation + kLargestHeapBlock));
  mallopt(M_TOP_PAD, static_cast<int>(kReservation));
  // The heap is grown once by the reservation, and only that new stretch is
  // advised (past its first megabyte): another allocator in place of glibc's
  // leaves the break alone, and then nothing is advised.
  const auto* before = static_cast<const char*>(::sbrk(0));
  void* probe = std::malloc(kProbe);
  const auto* after = static_cast<const char*>(::sbrk(0));
  if (probe != nullptr && before != reinterpret_cast<const char*>(-1) &&
      after > before + kOrdinaryStart) {
    adviseHugePages(before + kOrdinaryStart, after);
  }
  // Later growth takes the usual small steps.
  mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
  std::free(probe);
}

}  // namespace ovra

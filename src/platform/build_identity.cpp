/*
 * Finds the loaded object that holds buildIdentity and reads the GNU build ID from its note
 * segments in memory. buildIdentity passes a Search through dl_iterate_phdr to visit, which picks
 * the object by address and hands its PT_NOTE segments to buildIDIn. The result stays in a
 * function-local static, so the walk runs once per process.
 */
#include "platform/build_identity.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace ovra {

namespace {

struct Search {
  std::uintptr_t address = 0;  // an address inside the object sought
  std::string identity;
};

// Rounds up to a multiple of 4, the padding of note names and descriptors: 5 becomes 8, 8 stays 8.
std::size_t aligned4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The build ID note within one PT_NOTE segment, as hex; empty when absent.
std::string buildIDIn(const unsigned char* notes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::size_t at = 0;
  while (at + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + at, sizeof header);
    const std::size_t name = at + sizeof header;
    const std::size_t desc = name + aligned4(header.n_namesz);
    const std::size_t next = desc + aligned4(header.n_descsz);
    // A note that runs past the segment, or would not move the walk forward, ends it without an
    // identity.
    if (next > size || next <= at) return {};
    // The length 4 counts the NUL after "GNU", which memcmp compares too.
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
        std::memcmp(notes + name, "GNU", 4) == 0) {
      std::string hex;
      for (std::size_t i = 0; i < header.n_descsz; ++i) {
        hex.push_back(digits[notes[desc + i] >> 4]);
        hex.push_back(digits[notes[desc + i] & 15]);
      }
      return hex;
    }
    at = next;
  }
  return {};
}

int visit(struct dl_phdr_info* info, std::size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    holds = segment.p_type == PT_LOAD && search.address >= start &&
            search.address < start + segment.p_memsz;
  }
  // Returning 0 makes dl_iterate_phdr go on to the next object.
  if (!holds) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    search.identity = buildIDIn(
        reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
    if (!search.identity.empty()) break;
  }
  return 1;  // found the object: stop
}

}  // namespace

const std::string& buildIdentity() {
  static const std::string identity = [] {
    Search search;
    search.address = reinterpret_cast<std::uintptr_t>(&buildIdentity);
    ::dl_iterate_phdr(visit, &search);
    return search.identity;
  }();
  return identity;
}

}  // namespace ovra

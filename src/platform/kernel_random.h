// Random bytes straight from the kernel, for secrets a process draws for
// itself (keys, unguessable names). Nothing here may be replaced or pinned by
// a caller, unlike UUID::random()'s source.
#ifndef OVRA_PLATFORM_KERNEL_RANDOM_H_
#define OVRA_PLATFORM_KERNEL_RANDOM_H_

#include <cstddef>
#include <cstdint>

namespace ovra {

// Fills `out` with `n` bytes from the kernel's random source: getrandom(),
// which blocks only until the pool is first initialised, or /dev/urandom on
// kernels or sandboxes without the call. False when neither gives them all.
bool fillFromKernel(std::uint8_t* out, std::size_t n);

}  // namespace ovra

#endif  // OVRA_PLATFORM_KERNEL_RANDOM_H_

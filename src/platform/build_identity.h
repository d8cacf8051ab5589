// The identity of the running build of this code: the GNU build ID the
// linker stamped into the executable or library that holds it, as lower-case
// hex. Two builds of different code have different identities, so state kept
// on disk by one build for the next process (which may run another build,
// after an upgrade) can tell whether the same rules made it.
//
// Empty when the object carries no build ID (linked without one): callers
// then keep nothing. Computed once; never fails.
#ifndef OVRA_PLATFORM_BUILD_IDENTITY_H_
#define OVRA_PLATFORM_BUILD_IDENTITY_H_

#include <string>

namespace ovra {

const std::string& buildIdentity();

}  // namespace ovra

#endif  // OVRA_PLATFORM_BUILD_IDENTITY_H_

// Work a command-line process leaves behind once it has answered: it runs in
// a child process of its own, so that the user (or a script waiting on the
// command and its output) does not wait for it.
//
// runDetached(work) forks. The child leaves the parent's session and process
// group, points its standard streams at /dev/null and closes every other
// descriptor the process inherited when it was started (so that nothing
// reading the command's output or waiting on a lock or a pipe it was handed
// waits for the child; the descriptors the process opened itself, all
// close-on-exec, stay), runs `work` and ends at once without running exit
// handlers or flushing the parent's buffers. The parent returns
// true without waiting; the child is reaped by the system once the parent
// has exited. When no child can be made, nothing runs and it returns false.
//
// Caller's guarantee: no other thread is running (the child holds only the
// calling thread), and what `work` needs is in memory or reached afresh; it
// must not rely on locks the parent holds (a file lock held through an open
// descriptor would be shared by the child: release them first).
#ifndef OVRA_PLATFORM_DETACHED_WORK_H_
#define OVRA_PLATFORM_DETACHED_WORK_H_

#include <functional>

namespace ovra {

bool runDetached(const std::function<void()>& work);

}  // namespace ovra

#endif  // OVRA_PLATFORM_DETACHED_WORK_H_

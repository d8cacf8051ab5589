// writeOutputFile: writes a whole output that the user named (a picture, an
// export) and never replaces anything at that name but a regular file.
//
//  - "-": the bytes go to standard output.
//  - nothing at the path, or a regular file: written through a temporary file
//    and renamed into place (writeFileAtomically).
//  - a symbolic link: the same at the end of its chain of links; the links
//    stay as they are.
//  - a folder: FileError ("write", EISDIR); nothing is written.
//  - anything else (a FIFO, a character device): the bytes are written
//    straight into it, so `--png /dev/stdout` or a named pipe reach their
//    reader. Opening a FIFO waits for its reader, as any writer would.
//
// Every call goes through `env`. Throws FileError.
#ifndef OVRA_PLATFORM_OUTPUT_FILE_H_
#define OVRA_PLATFORM_OUTPUT_FILE_H_

#include <string>
#include <string_view>

#include "platform/env.h"

namespace ovra {

void writeOutputFile(const std::string& path, std::string_view bytes, Env& env = Env::posix());

}  // namespace ovra

#endif  // OVRA_PLATFORM_OUTPUT_FILE_H_

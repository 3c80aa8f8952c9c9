/*
 * Tells, on POSIX systems, whether a descriptor is a terminal, by asking isatty().
 */
#include <unistd.h>

#include "os/console.h"

namespace os {

// Any result but 1, a failed call included, counts as no terminal.
bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace os

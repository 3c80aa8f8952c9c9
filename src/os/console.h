#ifndef CLIENTS_OS_CONSOLE_H_
#define CLIENTS_OS_CONSOLE_H_

// Whether the standard stream `fd` (0, 1 or 2) is a Windows console, as
// GuardStandardStreams() found it. The program's text is UTF-8 and a
// console's is UTF-16: Read() and Write() on such a stream convert it,
// while files and pipes keep their bytes. POSIX terminals take bytes, so
// no stream is a console there.
namespace os {

#ifdef _WIN32
bool IsConsole(int fd);
#else
inline bool IsConsole(int) { return false; }
#endif

// Whether `fd` is a terminal, or a console: one that shows what the
// operator types, line end and all.
bool IsTerminal(int fd);

}  // namespace os

#endif  // CLIENTS_OS_CONSOLE_H_

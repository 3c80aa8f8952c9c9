#ifndef CLIENTS_OS_WINDOWS_CONSOLE_H_
#define CLIENTS_OS_WINDOWS_CONSOLE_H_

#include <windows.h>

#include <cstddef>
#include <string_view>

// The console side of windows_files.cc's Read() and Write(). Each call
// returns 0, or the system's error code (GetLastError()).
namespace os {

// Notes which of the standard streams are consoles; once, at start-up,
// after the streams are settled.
void FindConsoles();

// Reads what is typed, as UTF-8; `got` is 0 at the end of input.
DWORD ReadConsoleText(char* buf, size_t cap, size_t* got);

// Writes UTF-8 `data` to the console on `fd` (1 or 2).
DWORD WriteConsoleText(int fd, std::string_view data);

}  // namespace os

#endif  // CLIENTS_OS_WINDOWS_CONSOLE_H_

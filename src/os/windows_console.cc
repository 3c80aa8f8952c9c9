// Console text on Windows. A console's own byte calls (ReadFile, WriteFile)
// convert through its code page, which cannot hold most characters and
// differs from one machine to the next; the wide calls carry every
// character. So a console stream is read with ReadConsoleW and written
// with WriteConsoleW, and the program still sees UTF-8 bytes, as it does
// from files and pipes and on other systems.
#include "os/windows_console.h"

#include <io.h>

#include <algorithm>
#include <string>

#include "os/console.h"
#include "os/utf.h"

namespace os {

namespace {

bool consoles[3] = {false, false, false};

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// What was typed and converted, but not yet handed to the program.
struct TypedText {
  Utf16ToUtf8 converter;
  std::string ready;
  size_t taken = 0;
  bool at_line_start = true;
};
TypedText typed;

// Converters for standard output and standard error: each may hold the
// start of a character until its next write.
Utf8ToUtf16 written[2];

// Reads a line, or as much of one as fits, into `typed.ready`; `ended`
// tells the end of input.
DWORD ReadTyped(bool* ended) {
  wchar_t wide[4096];
  DWORD n = 0;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    if (!ReadConsoleW(HandleOf(0), wide, 4096, &n, nullptr)) {
      return GetLastError();
    }
    // Ctrl-C cuts a read short with nothing read, while the control
    // handler ends the run on its own thread: that is no end of input.
    if (n > 0 || GetLastError() != ERROR_OPERATION_ABORTED) break;
  }
  typed.ready.clear();
  typed.taken = 0;
  // Ctrl-Z then Enter at the start of a line ends input, as the console's
  // byte reads have it.
  *ended = n == 0 || (typed.at_line_start && wide[0] == 0x1A);
  if (*ended) return 0;
  typed.converter.Convert(std::u16string(wide, wide + n), &typed.ready);
  typed.at_line_start = wide[n - 1] == L'\n';
  return 0;
}

// Writes `wide` whole, never cutting a surrogate pair between two calls.
DWORD WriteWide(HANDLE console, const std::wstring& wide) {
  constexpr size_t kPiece = 8192;
  size_t done = 0;
  while (done < wide.size()) {
    size_t piece = std::min(kPiece, wide.size() - done);
    wchar_t last = wide[done + piece - 1];
    if (piece > 1 && last >= 0xD800 && last <= 0xDBFF) --piece;
    DWORD n = 0;
    if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(piece),
                       &n, nullptr)) {
      return GetLastError();
    }
    if (n == 0) return ERROR_WRITE_FAULT;
    done += n;
  }
  return 0;
}

}  // namespace

bool IsConsole(int fd) { return fd >= 0 && fd <= 2 && consoles[fd]; }

bool IsTerminal(int fd) { return IsConsole(fd); }

void FindConsoles() {
  for (int fd = 0; fd <= 2; ++fd) {
    DWORD mode;
    consoles[fd] = GetConsoleMode(HandleOf(fd), &mode) != 0;
  }
}

DWORD ReadConsoleText(char* buf, size_t cap, size_t* got) {
  *got = 0;
  // Read again when all that came was the first half of a surrogate pair,
  // which the converter carries over to the next read.
  bool ended = false;
  while (typed.taken == typed.ready.size() && !ended) {
    if (DWORD error = ReadTyped(&ended)) return error;
  }
  size_t n = std::min(cap, typed.ready.size() - typed.taken);
  typed.ready.copy(buf, n, typed.taken);
  typed.taken += n;
  *got = n;
  return 0;
}

DWORD WriteConsoleText(int fd, std::string_view data) {
  std::u16string units;
  written[fd == 2 ? 1 : 0].Convert(data, &units);
  // The line ends a console showed when output was in text mode: CRLF.
  std::wstring wide;
  wide.reserve(units.size() + units.size() / 8);
  for (char16_t u : units) {
    if (u == u'\n') wide.push_back(L'\r');
    wide.push_back(static_cast<wchar_t>(u));
  }
  return WriteWide(HandleOf(fd), wide);
}

}  // namespace os

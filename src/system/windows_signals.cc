// The Windows twin of posix_signals.cc: Ctrl-C, Ctrl-Break and the closing
// of the console window come to a console control handler, which Windows
// runs on a thread of its own. The handler removes the armed file, then
// lets the run end as it would have.
#include <windows.h>

#include <mutex>
#include <string>

#include "system/signals.h"
#include "system/windows_text.h"

namespace os {

namespace {

// Guards `path_to_remove` between the handler's thread and the run's. A
// SignalsHeld holds it, so that a Ctrl-C meanwhile waits until the file
// it creates is armed.
std::mutex armed;
std::wstring path_to_remove;
bool handler_installed = false;

BOOL WINAPI RemoveAndEnd(DWORD) {
  std::lock_guard<std::mutex> hold(armed);
  if (!path_to_remove.empty()) DeleteFileW(path_to_remove.c_str());
  return FALSE;  // the next handler, in the end the default one, ends the run
}

}  // namespace

// Armed under a SignalsHeld, which holds `armed`: the handler's thread
// waits until the path is whole.
RemoveOnSignal::RemoveOnSignal(const std::string& path) {
  path_to_remove = Wide(path);
  if (!handler_installed) {
    handler_installed = SetConsoleCtrlHandler(RemoveAndEnd, TRUE) != 0;
  }
}

RemoveOnSignal::~RemoveOnSignal() {
  std::lock_guard<std::mutex> hold(armed);
  path_to_remove.clear();
}

SignalsHeld::SignalsHeld() { armed.lock(); }

SignalsHeld::~SignalsHeld() { armed.unlock(); }

}  // namespace os

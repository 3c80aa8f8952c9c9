// The Windows twin of posix_signals.cc: Ctrl-C, Ctrl-Break and the closing
// of the console window come to a console control handler, which Windows
// runs on a thread of its own while the run goes on. The handler removes
// the armed scratch file, waits until an add in progress is whole and
// synced (or cut back after a failure), then lets the run end as it would
// have. Waiting is simpler here than undoing: the run cannot be stopped
// in the middle of a write from another thread.
#include <windows.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "os/place_access.h"
#include "os/signals.h"
#include "os/windows_text.h"

namespace os {

namespace {

// Guards `path_to_remove` between the handler's thread and the run's. A
// SignalsHeld holds it, so that a Ctrl-C meanwhile waits until the file
// it creates is armed.
std::mutex armed;
std::wstring path_to_remove;
// Held by the run while an add is neither on the disk nor undone. Always
// taken after `armed`, by both threads.
std::mutex appending;
bool handler_installed = false;

BOOL WINAPI FinishAndEnd(DWORD) {
  // Neither lock is given back: the run ends when this returns, and must
  // not start on another file meanwhile.
  armed.lock();
  if (!path_to_remove.empty()) DeleteFileW(path_to_remove.c_str());
  appending.lock();
  return FALSE;  // the next handler, in the end the default one, ends the run
}

int InstallHandler() {
  if (!handler_installed) {
    if (SetConsoleCtrlHandler(FinishAndEnd, TRUE) == 0) return EINVAL;
    handler_installed = true;
  }
  return 0;
}

}  // namespace

// Armed under a SignalsHeld, which holds `armed`: the handler's thread
// waits until the path is whole.
int RemoveOnSignal::Arm(const Place& folder, const std::string& name) {
  if (int err = InstallHandler()) return err;
  path_to_remove = Wide(PlaceAccess::Name(folder, name));
  armed_ = true;
  return 0;
}

RemoveOnSignal::~RemoveOnSignal() {
  if (!armed_) return;
  std::lock_guard<std::mutex> hold(armed);
  path_to_remove.clear();
}

int UndoAppendOnSignal::Arm(int, uint64_t, const WriteProgress*, bool,
                            const Place&, const std::string&) {
  if (int err = InstallHandler()) return err;
  appending.lock();
  armed_ = true;
  return 0;
}

void UndoAppendOnSignal::Done() {
  if (armed_) appending.unlock();
  armed_ = false;
}

UndoAppendOnSignal::~UndoAppendOnSignal() { Done(); }

int SignalsHeld::Hold() {
  armed.lock();
  held_ = true;
  return 0;
}

SignalsHeld::~SignalsHeld() {
  if (held_) armed.unlock();
}

}  // namespace os

// The Windows twin of posix_signals.cc: Ctrl-C, Ctrl-Break and the closing
// of the console window come to a console control handler, installed at
// the start, which Windows runs on a thread of its own while the run goes
// on. The handler removes the armed scratch file, waits until an add in
// progress is whole and synced (or cut back after a failure), then ends
// the run as the system would have. Waiting is simpler here than undoing: the
// run cannot be stopped in the middle of a write from another thread.
#include <windows.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "os/place_access.h"
#include "os/signals.h"
#include "os/windows_text.h"

namespace os {

namespace {

// Guards `to_remove` between the handler's thread and the run's. A
// SignalsHeld holds it, so that a Ctrl-C meanwhile waits until the file
// it creates is armed; arming and disarming take it too, also under a
// SignalsHeld of the same thread, hence recursive.
std::recursive_mutex armed;
// The files to remove: a scratch file, and a ledger made to be locked,
// which goes only while it is still empty.
struct Removal {
  std::wstring path;  // empty when the slot is free
  bool only_while_empty = false;
};
constexpr int kSlots = 2;
Removal to_remove[kSlots];
// Held by the run while an add is neither on the disk nor undone. Always
// taken after `armed`, by both threads.
std::mutex appending;
bool handler_installed = false;

bool IsEmpty(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA about;
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &about) &&
         about.nFileSizeHigh == 0 && about.nFileSizeLow == 0;
}

BOOL WINAPI FinishAndEnd(DWORD) {
  // Neither lock is given back: the run ends here, and must not start on
  // another file meanwhile. An add is let finish first, so that a ledger
  // it made is seen as it will stay.
  armed.lock();
  appending.lock();
  for (const Removal& removal : to_remove) {
    if (removal.path.empty()) continue;
    if (removal.only_while_empty && !IsEmpty(removal.path)) continue;
    DeleteFileW(removal.path.c_str());
  }
  // With the status the system's own handler gives (Wine's gives 0, which
  // reads as the end of input); at once, as a signal ends a POSIX run,
  // with no other thread's work run meanwhile.
  TerminateProcess(GetCurrentProcess(),
                   static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

int InstallHandler() {
  if (!handler_installed) {
    if (SetConsoleCtrlHandler(FinishAndEnd, TRUE) == 0) return EINVAL;
    handler_installed = true;
  }
  return 0;
}

}  // namespace

int EndRunOnInterrupt() { return InstallHandler(); }

// Armed holding `armed`: the handler's thread waits until the path is
// whole.
int RemoveOnSignal::Arm(const Place& folder, const std::string& name) {
  return ArmSlot(folder, name, false, FileId());
}

int RemoveOnSignal::ArmWhileEmpty(const Place& folder, const std::string& name,
                                  const FileId& id) {
  return ArmSlot(folder, name, true, id);
}

int RemoveOnSignal::ArmSlot(const Place& folder, const std::string& name,
                            bool only_while_empty, const FileId&) {
  std::lock_guard<std::recursive_mutex> hold(armed);
  if (int err = InstallHandler()) return err;
  int slot = 0;
  while (slot < kSlots && !to_remove[slot].path.empty()) ++slot;
  if (slot == kSlots) return EBUSY;
  to_remove[slot].path = Wide(PlaceAccess::Name(folder, name));
  to_remove[slot].only_while_empty = only_while_empty;
  slot_ = slot;
  return 0;
}

RemoveOnSignal::~RemoveOnSignal() {
  if (slot_ < 0) return;
  std::lock_guard<std::recursive_mutex> hold(armed);
  to_remove[slot_].path.clear();
}

int UndoAppendOnSignal::Arm(int, uint64_t, const WriteProgress*) {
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

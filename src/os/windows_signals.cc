// The Windows twin of posix_signals.cc: Ctrl-C, Ctrl-Break and the closing
// of the console window come to a console control handler, installed at
// the start, which Windows runs on a thread of its own while the run goes
// on. The handler waits until an add in progress is whole and synced (or
// cut back after a failure): the run cannot be stopped in the middle of a
// write from another thread. Then it undoes the steps of the change under
// way, by the routine the change itself undoes them with, and ends the run
// as the system would have.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "os/place_access.h"
#include "os/signals.h"
#include "os/undo_list.h"
#include "os/windows_text.h"

namespace os {

namespace {

// Guards the steps between the handler's thread and the run's. A
// SignalsHeld holds it, so that a Ctrl-C meanwhile waits until the file
// it creates is noted; noting and forgetting take it too, also under a
// SignalsHeld of the same thread, hence recursive. It is the one lock
// the two threads share.
std::recursive_mutex armed;
bool handler_installed = false;
// What Ctrl-C says before the run ends (SayOnInterrupt): `said` bytes,
// in fixed storage, so that setting it needs no memory.
char saying[512];
size_t said = 0;

enum class Kind { kMadeFile, kAppend, kScratch };

struct Step {
  Kind kind;
  std::wstring path;  // kMadeFile, kScratch
  int fd = -1;        // kAppend
  uint64_t old_size = 0;
  const WriteProgress* progress = nullptr;
};

// One step of each kind at most, in the order noted.
constexpr int kMostSteps = 3;
Step steps[kMostSteps];
int step_count = 0;

bool IsEmpty(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA about;
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &about) &&
         about.nFileSizeHigh == 0 && about.nFileSizeLow == 0;
}

// Cuts the file back to its old size while it holds exactly what the
// step wrote, and syncs it.
Undone UndoAppend(const Step& step) {
  const uint64_t done = step.progress->done;
  __int64 size = _filelengthi64(step.fd);
  if (size < 0) return done > 0 ? Undone::kAppendStays : Undone::kAll;
  if (static_cast<uint64_t>(size) != step.old_size + done) {
    return done > 0 ? Undone::kOtherWroteAfter : Undone::kAll;
  }
  if (done > 0) {
    if (_chsize_s(step.fd, static_cast<__int64>(step.old_size)) != 0) {
      return Undone::kAppendStays;
    }
    (void)_commit(step.fd);
  }
  return Undone::kAll;
}

// The one routine that undoes a step, on the run's way and in the handler.
Undone Undo(const Step& step) {
  switch (step.kind) {
    case Kind::kAppend:
      return UndoAppend(step);
    case Kind::kMadeFile:
      if (IsEmpty(step.path)) DeleteFileW(step.path.c_str());
      return Undone::kAll;
    case Kind::kScratch:
      DeleteFileW(step.path.c_str());
      return Undone::kAll;
  }
  return Undone::kAll;
}

Undone UndoSteps() {
  Undone outcome = Undone::kAll;
  for (int i = step_count - 1; i >= 0; --i) {
    Undone undone = Undo(steps[i]);
    if (steps[i].kind == Kind::kAppend) outcome = undone;
  }
  return outcome;
}

bool AppendNoted() {
  for (int i = 0; i < step_count; ++i) {
    if (steps[i].kind == Kind::kAppend) return true;
  }
  return false;
}

BOOL WINAPI FinishAndEnd(DWORD) {
  // An add under way is let finish (or be undone by the run) first, with
  // the lock let go meanwhile, so that the run can forget or undo it; then
  // the lock is not given back: the run ends here, and must not start on
  // another file meanwhile.
  armed.lock();
  while (AppendNoted()) {
    armed.unlock();
    Sleep(10);
    armed.lock();
  }
  (void)UndoSteps();
  if (said > 0) {
    DWORD written;
    (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), saying,
                    static_cast<DWORD>(said), &written, nullptr);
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

int Note(Step step) {
  std::lock_guard<std::recursive_mutex> hold(armed);
  if (int err = InstallHandler()) return err;
  if (step_count == kMostSteps) return EBUSY;
  steps[step_count++] = std::move(step);
  return 0;
}

void Forget(Kind kind) {
  std::lock_guard<std::recursive_mutex> hold(armed);
  for (int i = 0; i < step_count; ++i) {
    if (steps[i].kind != kind) continue;
    for (int j = i + 1; j < step_count; ++j) steps[j - 1] = steps[j];
    steps[--step_count] = Step();
    return;
  }
}

}  // namespace

int EndRunOnInterrupt() { return InstallHandler(); }

int SayOnInterrupt(std::string_view line) {
  std::lock_guard<std::recursive_mutex> hold(armed);
  said = std::min(line.size(), sizeof saying);
  std::memcpy(saying, line.data(), said);
  return 0;
}

int UndoList::NoteMadeFile(const Place& folder, const std::string& name,
                           const FileId&) {
  return Note({Kind::kMadeFile, Wide(PlaceAccess::Name(folder, name))});
}

int UndoList::NoteAppend(int fd, uint64_t old_size,
                         const WriteProgress* progress) {
  return Note({Kind::kAppend, std::wstring(), fd, old_size, progress});
}

int UndoList::NoteScratch(const Place& folder, const std::string& name,
                          const FileId&) {
  return Note({Kind::kScratch, Wide(PlaceAccess::Name(folder, name))});
}

void UndoList::ForgetMadeFile() { Forget(Kind::kMadeFile); }
void UndoList::ForgetAppend() { Forget(Kind::kAppend); }
void UndoList::ForgetScratch() { Forget(Kind::kScratch); }

Undone UndoList::UndoAll() {
  std::lock_guard<std::recursive_mutex> hold(armed);
  Undone outcome = UndoSteps();
  while (step_count > 0) Forget(steps[step_count - 1].kind);
  return outcome;
}

UndoList::~UndoList() {
  std::lock_guard<std::recursive_mutex> hold(armed);
  while (step_count > 0) Forget(steps[step_count - 1].kind);
}

int SignalsHeld::Hold() {
  armed.lock();
  held_ = true;
  return 0;
}

SignalsHeld::~SignalsHeld() {
  if (held_) armed.unlock();
}

}  // namespace os

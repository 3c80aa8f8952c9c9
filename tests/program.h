#ifndef CLIENTS_TESTS_PROGRAM_H_
#define CLIENTS_TESTS_PROGRAM_H_

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "ledger_rules.h"
#include "os/features.h"

// Runs the real program, the way an operator would, in a fresh folder.
namespace testing_clients {

// Marks an entry of Files that is a named pipe, or a socket.
extern const char* const kFifo;
extern const char* const kSocket;
// An entry of Files that is a symbolic link to `target`.
std::string Link(const std::string& target);

struct Result {
  std::string out;               // standard output, byte for byte
  std::string err;               // standard error
  int status = -1;               // exit status; 128 + N when killed by signal N
  Files files;                   // what the folder holds afterwards
  std::string wrapper_output;    // what the wrapper wrote to kWrapperOutput
  double processor_seconds = 0;  // user and system time, wrapper included
};

// Runs the program with `input` on standard input, in a fresh folder that
// holds `files`, under the command `wrapper` if one is given (strace, for
// instance), with `arguments` after its name. A run that takes longer than
// a minute is killed.
Result RunProgram(const std::string& input, const Files& files = {},
                  const std::vector<std::string>& wrapper = {},
                  const std::vector<std::string>& arguments = {});

// Whether the program under test is the Windows build, run under a
// launcher such as wine (CLIENTS_PROGRAM and CLIENTS_LAUNCHER); its console
// output is then read with CRLF line ends as LF.
//
// The whole suite runs under Wine. A test that needs what only Linux has
// (strace, another user, permission bits, signals, /proc) skips itself
// there, with its reason beside it; the wrappers below that cannot work on
// a Windows program fail a test that forgot to, so that no test passes
// under Wine without having checked anything.
bool RunsWindowsProgram();
// The program under test's file.
std::string ProgramPath();
// A wrapper that runs the Linux build of the program in place of the one
// under test, so that a Linux run can stand beside a Windows one.
std::vector<std::string> AsTheLinuxProgram();
// The same for `program`, another build of it.
std::vector<std::string> AsTheProgram(const std::string& program);

// A fresh temporary folder, removed with everything in it at the end.
class Folder {
 public:
  explicit Folder(const Files& files = {});
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return work_; }
  Files Contents() const;
  // Where an entry of the folder is.
  std::string PathOf(const std::string& name) const {
    return work_ + "/" + name;
  }

 private:
  friend class Process;
  std::string base_;  // holds the folder and the runs' standard streams
  std::string work_;
};

// One run of the program in a folder; several may run there at once.
class Process {
 public:
  // Standard input is `input`, whole.
  Process(const Folder& folder, const std::string& input,
          const std::vector<std::string>& wrapper = {},
          const std::vector<std::string>& arguments = {});
  // Standard input is typed, with Type(), while the run goes on.
  explicit Process(const Folder& folder,
                   const std::vector<std::string>& wrapper = {});
  ~Process();

  void Type(const std::string& text);
  // Waits until standard output holds `text`; false after 30 seconds.
  bool WaitForOutput(const std::string& text) const;
  // The same of standard error.
  bool WaitForError(const std::string& text) const;
  // The same of what the wrapper writes to kWrapperOutput.
  bool WaitForWrapperOutput(const std::string& text) const;
  // What the run has written to standard error so far.
  std::string ErrorSoFar() const;
  // Whether the run has ended (it is then still to be Finish()ed).
  bool HasEnded() const;
  // Sends SIGCONT to the run, wrapper and all: a run stopped by SIGSTOP
  // goes on.
  void Continue() const;
  // Sends SIGINT to the run, wrapper and all, as Ctrl-C on its terminal
  // does.
  void Interrupt() const;
  // Ends the input, waits for the run to end and collects what it wrote.
  // A run still going after `limit` seconds is killed.
  Result Finish(int limit = 60);

 private:
  void Start(const Folder& folder, const std::vector<std::string>& wrapper,
             const std::vector<std::string>& arguments, int stdin_fd);
  bool WaitForStream(const char* stream, const std::string& text) const;

  std::string streams_;  // prefix of the files that take the output
  std::string wrapper_output_;
  pid_t pid_ = -1;
  int typing_fd_ = -1;
};

// In a wrapper's arguments, stands for the full path of the run's folder,
// and for a file whose contents come back as Result::wrapper_output.
extern const char* const kRunFolder;
extern const char* const kWrapperOutput;

// A wrapper that runs the program under strace, watching the calls that
// touch `files` (in the run's folder; "." for the folder itself), with
// `strace_args` added.
std::vector<std::string> Traced(const std::vector<std::string>& files,
                                const std::vector<std::string>& strace_args);

// As the `nth` of Injected and FailingCall: every call, as a file system
// that never allows it.
inline constexpr int kEveryCall = 0;

// A wrapper that runs the program under strace, which does `action`
// ("error=EIO", "signal=TERM", "delay_enter=2000000") at the `nth` call of
// the system call `call` that touches one of `files`.
std::vector<std::string> Injected(const std::vector<std::string>& files,
                                  const std::string& call,
                                  const std::string& action, int nth = 1);

// A wrapper that makes the `nth` call of the system call `call` that
// touches `file` fail with `error`, such as "EIO" or "ENOSPC".
std::vector<std::string> FailingCall(const std::string& file,
                                     const std::string& call,
                                     const std::string& error, int nth = 1);

// Where the walk pins each step, every look at Clients.txt opens it as a
// place and closes it; a build that walks by the path opens nothing to
// look. A run looks once before its banner, to check that standard output
// is not the ledger, and a command looks again before it opens the
// ledger: its first open of Clients.txt is its look, or its opening of the
// ledger, and the close of the file it opened comes after the looks'.
inline constexpr int kLookOpens = CLIENTS_HAVE_PINNED_WALK ? 1 : 0;
inline constexpr int kCommandsFirstOpen = kLookOpens + 1;
inline constexpr int kCommandsLedgerOpen = 2 * kLookOpens + 1;
inline constexpr int kCommandsFileClose = 2 * kLookOpens + 1;

// Skips a test of a guarantee that only a build with `feature`, one of
// os/features.h, gives, saying so; the portable build has none of them.
#define SKIP_UNLESS_BUILT_WITH(feature, guarantee) \
  if (feature) {                                   \
  } else                                           \
    GTEST_SKIP() << "a build without " #feature " does not " guarantee

// A file call made to fail, and how the program then names the failure.
struct InjectedFailure {
  const char* file;
  const char* call;
  const char* error;
  const char* told;  // "temp.txt: No space left on device"
  int nth = 1;       // which of the calls on the file fails
};

// The failures that a rewrite of the ledger (a removal, a payment) must
// survive: reading the old ledger, and every step of writing the new one.
extern const InjectedFailure kRewriteFailures[6];

// A wrapper that kills the program with SIGKILL at the `nth` call of
// `call` that touches `file`, as a crash or a power cut would stop it.
std::vector<std::string> CrashingCall(const std::string& file,
                                      const std::string& call, int nth = 1);

// Runs the program with `redirection` applied by the shell, such as
// ">/dev/full" or "<&-".
std::vector<std::string> Redirected(const std::string& redirection);

// Runs the program as the user and group 65534 (nobody), with no other
// groups but `groups` (a comma-separated list, or empty), when the tests
// run as root; as the running user otherwise.
std::vector<std::string> Unprivileged(const std::string& groups = "");
// The user Unprivileged() runs the program as.
unsigned UnprivilegedUser();
bool RunningAsRoot();

// A wrapper that writes the program's peak resident memory, in KiB, as
// the wrapper output.
std::vector<std::string> MeasuringPeakMemory();

// Where a run is held for two seconds: at the `nth` call of `call` on
// `file` (in the run's folder). The run is taken to be there once standard
// output shows `shown`, or, when `shown` is empty, once `file` exists (a
// file the run makes) and a moment has passed.
struct Hold {
  Hold(std::string file, std::string call, int nth = 1, std::string shown = "")
      : file(std::move(file)),
        call(std::move(call)),
        nth(nth),
        shown(std::move(shown)) {}
  std::string file;
  std::string call;
  int nth;
  std::string shown;
};

// Runs `input` in `folder`, held as `hold` says, and does `meanwhile`, as
// another program would, while the run is held.
Result RunHeldWhile(const Folder& folder, const std::string& input,
                    const Hold& hold, const std::function<void()>& meanwhile);

// Another program's hold on the ledger's lock: one byte far past its data,
// write-locked by the open file (`path`, opened for reading and writing),
// as the program locks it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // False when another held it.
  bool taken() const { return taken_; }
  void Release();

 private:
  int fd_;
  bool taken_;
};

// Waits until the file `name` of `folder` holds `contents`; false after 20
// seconds.
bool WaitForContents(const Folder& folder, const std::string& name,
                     const std::string& contents);

// Adds `data` at the end of the file `path`, as another program would.
void AppendToFile(const std::string& path, const std::string& data);

// Waits until `path` exists; false after 20 seconds.
bool WaitForFile(const std::string& path);

// The ledger that the command table works on: Bakery, then Kiosk. Its
// commands work on a ledger of Bakery alone as well.
inline const std::string kLedger = kBakery + kKiosk;

// A command as the tables type it, ending with "exit": what it leaves of
// kLedger and of no ledger at all, and how its message ends when it was
// not done, or was done but may not survive a power cut.
struct Command {
  const char* name;  // "Add", as a test parameter is named
  const char* input;
  std::string after;                      // from kLedger
  std::optional<std::string> after_none;  // from no ledger; none: no ledger
  const char* not_done;
  const char* done;

  // "P", which a ledger that it could not change refuses before its
  // question.
  bool IsPayment() const { return input[0] == 'P'; }
  bool IsListing() const { return input[0] == 'B'; }
};

// "A", "C", "D" and "P", which change the ledger, then "B".
inline const Command kEveryCommand[] = {
    {"Add", "A\nGarage\n50\nexit\n", kLedger + Record("Garage", "50"),
     Record("Garage", "50"), "the client was not added",
     "the client was added"},
    {"Clear", "C\nC\nexit\n", "", "", "the ledger was not emptied",
     "the ledger was emptied"},
    {"Remove", "D\nD\nBakery\nexit\n", kKiosk, "", "no client was removed",
     "the client was removed"},
    {"Pay", "P\nBakery\n25\nexit\n", kKiosk + Record("Bakery", "75.00"),
     Record("Bakery", "-25.00"), "the payment was not recorded",
     "the payment was recorded"},
    {"List", "B\nexit\n", kLedger, std::nullopt,
     "the ledger could not be listed in full", ""},
};
// The four that change the ledger.
inline const std::span<const Command> kChangingCommands(kEveryCommand, 4);
// The three that replace it: "C", "D" and "P".
inline const std::span<const Command> kRewritingCommands(kEveryCommand + 1, 3);

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_PROGRAM_H_

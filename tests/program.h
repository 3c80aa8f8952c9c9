#ifndef CLIENTS_TESTS_PROGRAM_H_
#define CLIENTS_TESTS_PROGRAM_H_

#include <map>
#include <string>
#include <vector>

// Runs the real program, the way an operator would, in a fresh folder.
namespace testing_clients {

using Files = std::map<std::string, std::string>;

// Marks an entry of Files that is a folder rather than a file.
extern const char* const kFolder;

struct Result {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status; 128 + N when killed by signal N
  Files files;      // what the folder holds afterwards
  long peak_memory_kib = 0;  // with MeasuringPeakMemory(): the peak RSS
};

// Runs the program with `input` on standard input, in a fresh folder that
// holds `files`, under the command `wrapper` if one is given (strace, for
// instance). A run that takes longer than a minute is killed.
Result RunProgram(const std::string& input, const Files& files = {},
                  const std::vector<std::string>& wrapper = {});

// In a wrapper's arguments, stands for the full path of the run's folder.
extern const char* const kRunFolder;

// A wrapper that makes the `nth` call of the system call `call` that
// touches `file` (in the run's folder; "." for the folder itself) fail with
// `error`, such as "EIO" or "ENOSPC".
std::vector<std::string> FailingCall(const std::string& file,
                                     const std::string& call,
                                     const std::string& error, int nth = 1);

// A wrapper that kills the program with SIGKILL at the `nth` call of
// `call` that touches `file`, as a crash or a power cut would stop it.
std::vector<std::string> CrashingCall(const std::string& file,
                                      const std::string& call, int nth = 1);

// A wrapper that measures the program's peak resident memory.
std::vector<std::string> MeasuringPeakMemory();

// The banner and menu the program starts with.
extern const char* const kBanner;
// What every command pass writes before the command itself.
extern const char* const kPass;

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_PROGRAM_H_

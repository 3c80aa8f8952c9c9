#include "program.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_clients {

const char* const kFolder = "<folder>";

const char* const kBanner =
    "A simple program to enter information about clients.\n"
    "________________________________________________________________________________\n"
    "Command Directory:  \n"
    "'A' -to- add a Client. \n"
    "'B' -to- see list of Clients. \n"
    "'C' -to- delete entire file. \n"
    "'D' -to- delete a Client. \n"
    "'P' -to- process a Client's payment.\n"
    "To exit the program, type 'exit'. \n"
    "________________________________________________________________________________\n";

const char* const kPass = "\n\n\n";

const char* const kRunFolder = "{dir}";

namespace {

// Runs the program under strace, which does `action` at the `nth` call of
// `call` that touches `file`.
std::vector<std::string> Inject(const std::string& file,
                                const std::string& call,
                                const std::string& action, int nth) {
  // strace matches calls that name a file by the name as given, and calls
  // on a descriptor by the file's full path: name it both ways.
  std::string full = std::string(kRunFolder) + (file == "." ? "" : "/" + file);
  // LeakSanitizer cannot work under a tracer.
  return {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o",
          "/dev/null", "-P", file, "-P", full, "-e",
          "inject=" + call + ":" + action + ":when=" + std::to_string(nth)};
}

}  // namespace

std::vector<std::string> FailingCall(const std::string& file,
                                     const std::string& call,
                                     const std::string& error, int nth) {
  return Inject(file, call, "error=" + error, nth);
}

std::vector<std::string> MeasuringPeakMemory() {
  // A process forked from this test would count the test's own memory as
  // its peak; one forked from a fresh python does not (much).
  const char* script =
      "import os, sys\n"
      "pid = os.fork()\n"
      "if pid == 0:\n"
      "    os.execv(sys.argv[2], sys.argv[2:])\n"
      "_, status, usage = os.wait4(pid, 0)\n"
      "open(sys.argv[1], 'w').write(str(usage.ru_maxrss))\n"
      "sys.exit(os.waitstatus_to_exitcode(status) & 255)\n";
  return {"python3", "-c", script, std::string(kRunFolder) + "/../peak"};
}

std::vector<std::string> CrashingCall(const std::string& file,
                                      const std::string& call, int nth) {
  return Inject(file, call, "signal=KILL", nth);
}

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

Files ReadFolder(const std::string& dir) {
  Files files;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    lstat(path.c_str(), &st);
    files[name] = S_ISDIR(st.st_mode) ? kFolder : Slurp(path);
  }
  closedir(d);
  return files;
}

void RemoveTree(const std::string& dir) {
  nftw(
      dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) {
        return ::remove(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// Starts the program in `dir` with the given standard streams.
pid_t Start(const std::string& dir, const std::vector<std::string>& wrapper,
            const std::string& in, const std::string& out,
            const std::string& err) {
  std::vector<std::string> argv;
  for (std::string arg : wrapper) {
    size_t at = arg.find(kRunFolder);
    if (at != std::string::npos) arg.replace(at, strlen(kRunFolder), dir);
    argv.push_back(arg);
  }
  argv.push_back(CLIENTS_BINARY);
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  if (chdir(dir.c_str()) != 0) _exit(120);
  int fds[3] = {open(in.c_str(), O_RDONLY),
                open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
  for (int i = 0; i < 3; ++i) dup2(fds[i], i);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// strace says on standard error how it resolved each path it watches.
std::string WithoutTracerNotes(const std::string& err) {
  std::istringstream lines(err);
  std::string kept, line;
  while (std::getline(lines, line)) {
    if (line.rfind("strace: Requested path", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// Waits for the run to end and fills in its status.
void Wait(pid_t pid, Result* run) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run->status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Result RunProgram(const std::string& input, const Files& files,
                  const std::vector<std::string>& wrapper) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp ? tmp : "/tmp") + "/clients-test-XXXXXX";
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  // strace names files by their full, resolved paths.
  char* resolved = realpath(base.c_str(), nullptr);
  base = resolved;
  free(resolved);
  std::string dir = base + "/work";
  mkdir(dir.c_str(), 0755);
  for (const auto& [name, data] : files) {
    if (data == kFolder) {
      mkdir((dir + "/" + name).c_str(), 0755);
    } else {
      Spit(dir + "/" + name, data);
    }
  }
  Spit(base + "/in", input);
  Result run;
  pid_t pid = Start(dir, wrapper, base + "/in", base + "/out", base + "/err");
  Wait(pid, &run);
  std::string peak = Slurp(base + "/peak");
  if (!peak.empty()) run.peak_memory_kib = std::stol(peak);
  run.out = Slurp(base + "/out");
  run.err = WithoutTracerNotes(Slurp(base + "/err"));
  run.files = ReadFolder(dir);
  RemoveTree(base);
  return run;
}

}  // namespace testing_clients

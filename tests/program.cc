#include "program.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace testing_clients {

const char* const kFifo = "<fifo>";
const char* const kSocket = "<socket>";
namespace {
const std::string kLinkMark = "<link>";
}  // namespace

std::string Link(const std::string& target) { return kLinkMark + target; }
const char* const kRunFolder = "{dir}";
const char* const kWrapperOutput = "{wrapper-output}";

const InjectedFailure kRewriteFailures[6] = {
    {"Clients.txt", "openat", "EIO", "Clients.txt: Input/output error",
     kCommandsFirstOpen},
    {"Clients.txt", "read", "EIO", "Clients.txt: Input/output error"},
    {"temp.txt", "openat", "ENOSPC", "temp.txt: No space left on device"},
    {"temp.txt", "write", "ENOSPC", "temp.txt: No space left on device"},
    {"temp.txt", "fsync", "EIO", "temp.txt: Input/output error"},
    {"temp.txt", "renameat", "EIO", "Clients.txt: Input/output error"},
};

namespace {

using Clock = std::chrono::steady_clock;

// The program under test: the build's own, or the one named by
// CLIENTS_PROGRAM (the Windows build), started by CLIENTS_LAUNCHER ("wine")
// when that is set.
std::vector<std::string> ProgramCommand() {
  std::vector<std::string> command;
  if (const char* launcher = getenv("CLIENTS_LAUNCHER")) {
    if (*launcher != '\0') command.push_back(launcher);
  }
  command.push_back(ProgramPath());
  return command;
}

// A Windows program ends its console lines with CRLF; the tests expect
// what a line-by-line reader gets, a line feed.
std::string AsConsoleText(std::string text) {
  if (!RunsWindowsProgram()) return text;
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  return lf;
}

void Spit(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void RemoveTree(const std::string& dir) {
  nftw(
      dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) {
        return ::remove(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

void ReplaceAll(std::string* text, const std::string& from,
                const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// Leaves a socket file at `path`; nothing listens on it.
void MakeSocket(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    throw std::runtime_error("long path");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(fd);
  if (bound != 0) throw std::runtime_error("cannot make a socket at " + path);
}

}  // namespace

Folder::Folder(const Files& files) {
  const char* tmp = std::getenv("TMPDIR");
  base_ = std::string(tmp ? tmp : "/tmp") + "/clients-test-XXXXXX";
  if (!mkdtemp(base_.data())) throw std::runtime_error("mkdtemp failed");
  // strace names files by their full, resolved paths.
  char* resolved = realpath(base_.c_str(), nullptr);
  if (resolved == nullptr) throw std::runtime_error("cannot resolve " + base_);
  base_ = resolved;
  free(resolved);
  work_ = base_ + "/work";
  // Runs as another user must reach the folder by its full path too.
  chmod(base_.c_str(), 0711);
  mkdir(work_.c_str(), 0755);
  for (const auto& [name, data] : files) {
    std::string path = work_ + "/" + name;
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      mkdir((work_ + "/" + name.substr(0, slash)).c_str(), 0755);
    }
    if (data == kFolder) {
      mkdir(path.c_str(), 0755);
    } else if (data == kFifo) {
      mkfifo(path.c_str(), 0644);
    } else if (data == kSocket) {
      MakeSocket(path);
    } else if (data.starts_with(kLinkMark)) {
      if (symlink(data.c_str() + kLinkMark.size(), path.c_str()) != 0) {
        throw std::runtime_error("cannot link " + path);
      }
    } else {
      Spit(path, data);
    }
  }
}

Folder::~Folder() { RemoveTree(base_); }

namespace {

// A copy of `fd` numbered 3 or more, `fd` itself closed. Where this test
// process was started with a standard stream closed, a file it opens may
// take that number, and handing it on as another stream would go wrong.
int AboveStandardStreams(int fd) {
  if (fd < 0) return fd;
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return copy;
}

// Adds what the folder `dir` holds to `files`, named from `prefix` on.
void List(const std::string& dir, const std::string& prefix, Files* files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    std::string& entry = (*files)[prefix + name];
    struct stat st;
    lstat(path.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      entry = kFolder;
      List(path, prefix + name + "/", files);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      entry = Link(std::string(target, static_cast<size_t>(n < 0 ? 0 : n)));
    } else if (S_ISFIFO(st.st_mode)) {
      entry = kFifo;
    } else if (S_ISSOCK(st.st_mode)) {
      entry = kSocket;
    } else {
      entry = ReadFileOrEmpty(path);
    }
  }
  closedir(d);
}

}  // namespace

Files Folder::Contents() const {
  Files files;
  List(work_, "", &files);
  return files;
}

Process::Process(const Folder& folder, const std::string& input,
                 const std::vector<std::string>& wrapper,
                 const std::vector<std::string>& arguments) {
  static std::atomic<int> runs{0};
  streams_ = folder.base_ + "/run" + std::to_string(runs++) + "-";
  Spit(streams_ + "in", input);
  int in = open((streams_ + "in").c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("cannot open " + streams_ + "in");
  Start(folder, wrapper, arguments, in);
  close(in);
}

Process::Process(const Folder& folder,
                 const std::vector<std::string>& wrapper) {
  static std::atomic<int> runs{0};
  streams_ = folder.base_ + "/typed" + std::to_string(runs++) + "-";
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  Start(folder, wrapper, {}, pipe_fds[0]);
  close(pipe_fds[0]);
  typing_fd_ = pipe_fds[1];
}

Process::~Process() {
  if (pid_ > 0) Finish();
}

void Process::Start(const Folder& folder,
                    const std::vector<std::string>& wrapper,
                    const std::vector<std::string>& arguments, int stdin_fd) {
  wrapper_output_ = streams_ + "wrapper";
  std::vector<std::string> argv;
  for (std::string arg : wrapper) {
    ReplaceAll(&arg, kRunFolder, folder.work_);
    ReplaceAll(&arg, kWrapperOutput, wrapper_output_);
    argv.push_back(arg);
  }
  for (const std::string& part : ProgramCommand()) argv.push_back(part);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Opened here, not in the child, so that a failure is the test's.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  int out = AboveStandardStreams(open((streams_ + "out").c_str(), flags, 0644));
  int err = AboveStandardStreams(open((streams_ + "err").c_str(), flags, 0644));
  stdin_fd = AboveStandardStreams(stdin_fd);
  if (out < 0 || err < 0 || stdin_fd < 0) {
    throw std::runtime_error("cannot open " + streams_);
  }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    if (chdir(folder.work_.c_str()) != 0) _exit(120);
    if (dup2(stdin_fd, 0) != 0 || dup2(out, 1) != 1 || dup2(err, 2) != 2) {
      _exit(121);
    }
    // The program starts with the three standard streams and nothing else,
    // whatever this test process holds.
    close_range(3, ~0U, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out);
  close(err);
  close(stdin_fd);
  if (pid_ < 0) throw std::runtime_error("cannot fork");
}

void Process::Type(const std::string& text) {
  if (write(typing_fd_, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot type");
  }
}

bool Process::WaitForOutput(const std::string& text) const {
  return WaitForStream("out", text);
}

bool Process::WaitForError(const std::string& text) const {
  return WaitForStream("err", text);
}

bool Process::WaitForWrapperOutput(const std::string& text) const {
  return WaitForStream("wrapper", text);
}

std::string Process::ErrorSoFar() const {
  return AsConsoleText(ReadFileOrEmpty(streams_ + "err"));
}

bool Process::HasEnded() const {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid_), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void Process::Continue() const { kill(-pid_, SIGCONT); }

void Process::Interrupt() const { kill(-pid_, SIGINT); }

bool Process::WaitForStream(const char* stream, const std::string& text) const {
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (AsConsoleText(ReadFileOrEmpty(streams_ + stream)).find(text) ==
         std::string::npos) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Result Process::Finish(int limit) {
  if (typing_fd_ >= 0) close(typing_fd_);
  typing_fd_ = -1;
  auto deadline = Clock::now() + std::chrono::seconds(limit);
  int status = 0;
  struct rusage usage = {};
  while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
    if (Clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      wait4(pid_, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pid_ = -1;
  Result run;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  run.processor_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = AsConsoleText(ReadFileOrEmpty(streams_ + "out"));
  run.err = AsConsoleText(ReadFileOrEmpty(streams_ + "err"));
  run.wrapper_output = ReadFileOrEmpty(wrapper_output_);
  return run;
}

std::string ProgramPath() {
  const char* program = getenv("CLIENTS_PROGRAM");
  return program != nullptr && *program != '\0' ? program : CLIENTS_BINARY;
}

std::vector<std::string> AsTheProgram(const std::string& program) {
  // The shell is handed the program's command ("wine clients.exe") and its
  // arguments, and keeps only the arguments.
  const std::string keep_arguments =
      "shift " + std::to_string(ProgramCommand().size() - 1) + "; exec '" +
      program + "' \"$@\"";
  return {"sh", "-c", keep_arguments};
}

std::vector<std::string> AsTheLinuxProgram() {
  return AsTheProgram(CLIENTS_BINARY);
}

bool RunsWindowsProgram() {
  const char* launcher = getenv("CLIENTS_LAUNCHER");
  return launcher != nullptr && *launcher != '\0';
}

namespace {

Result RunOnce(const std::string& input, const Files& files,
               const std::vector<std::string>& wrapper,
               const std::vector<std::string>& arguments) {
  Folder folder(files);
  Result run = Process(folder, input, wrapper, arguments).Finish();
  run.files = folder.Contents();
  return run;
}

// Every run of the program writes to standard output, or tells on standard
// error why it could not, in a line of its own name. A run that did
// neither never got as far as the program: Wine has been seen, once in
// some thousands of starts, to end one before the program ran.
bool NeverReachedTheProgram(const Result& run) {
  return run.out.empty() && run.err.find("clients:") == std::string::npos;
}

}  // namespace

Result RunProgram(const std::string& input, const Files& files,
                  const std::vector<std::string>& wrapper,
                  const std::vector<std::string>& arguments) {
  Result run = RunOnce(input, files, wrapper, arguments);
  if (RunsWindowsProgram() && NeverReachedTheProgram(run)) {
    // Said, so that a program that truly fails to start under Wine shows
    // beside the second run's failure.
    std::cerr << "Wine did not start the program (status " << run.status
              << ", standard error \"" << run.err << "\"); once more\n";
    run = RunOnce(input, files, wrapper, arguments);
  }
  return run;
}

// Fails the current test when the program is the Windows one, which
// `wrapper` cannot work on: such a test must skip itself under Wine.
static void ExpectLinuxProgram(const char* wrapper) {
  if (RunsWindowsProgram()) {
    ADD_FAILURE() << wrapper << " cannot work on a Windows program: this "
                  << "test should skip itself under Wine, saying why";
  }
}

std::vector<std::string> Traced(const std::vector<std::string>& files,
                                const std::vector<std::string>& strace_args) {
  ExpectLinuxProgram("strace");
  // LeakSanitizer cannot work under a tracer.
  std::vector<std::string> argv = {"env", "ASAN_OPTIONS=detect_leaks=0",
                                   "strace", "-e",
                                   "quiet=attach,exit,path-resolution"};
  for (const std::string& file : files) {
    // strace matches calls that name a file by the name as given, and calls
    // on a descriptor by the file's full path: name it both ways.
    std::string full =
        std::string(kRunFolder) + (file == "." ? "" : "/" + file);
    argv.insert(argv.end(), {"-P", file, "-P", full});
  }
  argv.insert(argv.end(), strace_args.begin(), strace_args.end());
  return argv;
}

std::vector<std::string> Injected(const std::vector<std::string>& files,
                                  const std::string& call,
                                  const std::string& action, int nth) {
  return Traced(files, {"-o", "/dev/null", "-e",
                        "inject=" + call + ":" + action + ":when=" +
                            (nth == kEveryCall ? "1+" : std::to_string(nth))});
}

std::vector<std::string> FailingCall(const std::string& file,
                                     const std::string& call,
                                     const std::string& error, int nth) {
  return Injected({file}, call, "error=" + error, nth);
}

std::vector<std::string> CrashingCall(const std::string& file,
                                      const std::string& call, int nth) {
  return Injected({file}, call, "signal=KILL", nth);
}

void AppendToFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << data;
  if (!out) throw std::runtime_error("cannot append to " + path);
}

bool WaitForFile(const std::string& path) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (access(path.c_str(), F_OK) != 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::string> Redirected(const std::string& redirection) {
  // The program's path comes last, as the shell's $0, and its arguments
  // after it.
  return {"sh", "-c", "exec \"$0\" \"$@\" " + redirection};
}

bool RunningAsRoot() { return geteuid() == 0; }

unsigned UnprivilegedUser() { return RunningAsRoot() ? 65534 : geteuid(); }

std::vector<std::string> Unprivileged(const std::string& groups) {
  ExpectLinuxProgram("setpriv");
  if (!RunningAsRoot()) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534",
          groups.empty() ? "--clear-groups" : "--groups=" + groups};
}

std::vector<std::string> MeasuringPeakMemory() {
  ExpectLinuxProgram("The memory wrapper");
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
  return {"python3", "-c", script, kWrapperOutput};
}

Result RunHeldWhile(const Folder& folder, const std::string& input,
                    const Hold& hold, const std::function<void()>& meanwhile) {
  Process run(
      folder, input,
      Injected({hold.file}, hold.call, "delay_enter=2000000", hold.nth));
  if (hold.shown.empty()) {
    EXPECT_TRUE(WaitForFile(folder.PathOf(hold.file)));
  } else {
    EXPECT_TRUE(run.WaitForOutput(hold.shown));
  }
  // Well into the two seconds, however far the run still had to go.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  meanwhile();
  return run.Finish();
}

HeldLock::HeldLock(const std::string& path)
    : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = off_t{1} << 62;
  range.l_len = 1;
  EXPECT_GE(fd_, 0) << path;
  taken_ = fcntl(fd_, F_OFD_SETLK, &range) == 0;
  // Anything but the answer that another holds it is the test's failure.
  if (!taken_) {
    EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << errno;
  }
}

void HeldLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool WaitForContents(const Folder& folder, const std::string& name,
                     const std::string& contents) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (ReadFileOrEmpty(folder.PathOf(name)) != contents) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_clients

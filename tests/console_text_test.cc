// Accented names, typed and listed. A Windows console's text is UTF-16,
// which the program turns into the UTF-8 that Linux stores; files and
// pipes keep their bytes on both systems.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "program.h"

namespace testing_clients {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kMueller = "M\xC3\xBCller";  // 4D C3 BC 6C 6C 65 72
const std::string kReplacement = "\xEF\xBF\xBD";

// `text` in single quotes, for sh.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The Windows program in a console, as an operator has it: a pane of a
// detached tmux session, with its own server, is its pseudo-terminal,
// which Wine makes a console. Keys are sent to it and its screen is read
// back. The pane's shell writes the program's exit status to a file:
// tmux, on a busy machine, now and then leaves a program that has ended
// unreaped, and never has its status.
class Console {
 public:
  explicit Console(const Folder& folder)
      : tmux_("LANG=C.UTF-8 tmux -f /dev/null -L clients-console-" +
              std::to_string(getpid()) + " "),
        // Beside the folder, in what holds it, so that the folder itself
        // holds only what the program made.
        status_file_(folder.path() + "/../console-exit-status") {
    std::string program = std::string(getenv("CLIENTS_LAUNCHER")) + " " +
                          Quoted(getenv("CLIENTS_PROGRAM"));
    // The pane stays when the run ends, so that its screen can still be
    // read.
    Tmux("new-session -d -x 100 -y 50 -c " + Quoted(folder.path()) + " " +
         Quoted("LANG=C.UTF-8 " + program + "; echo $? > " +
                Quoted(status_file_)) +
         " \\; set-option remain-on-exit on");
  }
  ~Console() { Tmux("kill-server"); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Presses Ctrl-C.
  void Interrupt() { Tmux("send-keys C-c"); }

  // Types `line`, then Enter.
  void Type(const std::string& line) {
    if (!line.empty()) Tmux("send-keys -l " + Quoted(line));
    Tmux("send-keys Enter");
  }

  // Waits until the screen shows `text`; false after a minute.
  bool WaitForScreen(const std::string& text) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }

  // Waits for the run to end, and gives its exit status; -1 after a
  // minute.
  int WaitForEnd() {
    std::string status;
    WaitFor([&] {
      status = ReadFileOrEmpty(status_file_);
      return status.ends_with("\n");
    });
    return status.ends_with("\n") ? std::stoi(status) : -1;
  }

  std::string Screen() { return Output("capture-pane -p"); }

 private:
  void Tmux(const std::string& arguments) {
    // A failed start shows as a screen that never comes.
    (void)std::system((tmux_ + arguments + " >/dev/null 2>&1").c_str());
  }

  std::string Output(const std::string& arguments) {
    std::string out;
    FILE* pipe = popen((tmux_ + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
  }

  // Wine takes seconds to start a program, more on a busy machine.
  template <typename Condition>
  static bool WaitFor(Condition done) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

  std::string tmux_;
  std::string status_file_;
};

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunsWindowsProgram() || getenv("CLIENTS_PROGRAM") == nullptr) {
      GTEST_SKIP() << "a Linux terminal takes bytes, which the program "
                      "stores and lists as they are (see PipedText)";
    }
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "no tmux to be the console's terminal "
                      "(.ci/setup windows installs it)";
    }
  }
};

TEST_F(WindowsConsole, ANameTypedWithAccentsIsStoredAsUtf8) {
  Folder folder;
  Console console(folder);
  ASSERT_TRUE(console.WaitForScreen("To exit the program")) << console.Screen();
  console.Type("A");
  ASSERT_TRUE(console.WaitForScreen("name:")) << console.Screen();
  console.Type(kMueller);
  ASSERT_TRUE(console.WaitForScreen("balance:")) << console.Screen();
  console.Type("12");
  EXPECT_TRUE(WaitForContents(folder, "Clients.txt", Record(kMueller, "12")))
      << console.Screen();
  console.Type("exit");
  EXPECT_EQ(console.WaitForEnd(), 255) << console.Screen();
}

TEST_F(WindowsConsole, AUtf8LedgerListsWithItsAccentsAndOtherBytesAsReplaced) {
  // The second name was typed where the code page's ü was byte 0x81.
  const std::string ledger =
      Record(kMueller, "12") + Record("M\x81ller", "5") + kKiosk;
  Folder folder({{"Clients.txt", ledger}});
  Console console(folder);
  ASSERT_TRUE(console.WaitForScreen("To exit the program")) << console.Screen();
  console.Type("B");
  ASSERT_TRUE(console.WaitForScreen("Name: Kiosk")) << console.Screen();
  std::string screen = console.Screen();
  EXPECT_NE(screen.find("Name: " + kMueller + "\n$ 12 in debt."),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Name: M" + kReplacement + "ller\n"), std::string::npos)
      << screen;
  // Ctrl-Z then Enter would end input on Windows, but Wine's console
  // drops Ctrl-Z: the run is ended with "exit".
  console.Type("exit");
  EXPECT_EQ(console.WaitForEnd(), 255) << console.Screen();
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", ledger}}));
}

// Ctrl-C ends the run as Windows ends it, with STATUS_CONTROL_C_EXIT
// (0xC000013A, whose low byte a Linux parent sees), never with the 0 of
// the end of input; at a prompt, and between commands.
TEST_F(WindowsConsole, CtrlCEndsTheRunAsWindowsDoes) {
  for (bool at_prompt : {true, false}) {
    SCOPED_TRACE(at_prompt ? "at the payment prompt" : "between commands");
    Folder folder({{"Clients.txt", kKiosk}});
    Console console(folder);
    ASSERT_TRUE(console.WaitForScreen("To exit the program"))
        << console.Screen();
    if (at_prompt) {
      console.Type("P");
      ASSERT_TRUE(console.WaitForScreen("name:")) << console.Screen();
    }
    console.Interrupt();
    EXPECT_EQ(console.WaitForEnd(), 0xC000013A & 0xFF) << console.Screen();
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}));
  }
}

// Files and pipes are not consoles: their bytes are stored as given,
// whether UTF-8 or a code page's.
TEST(PipedText, NamesAreStoredAsTheBytesGiven) {
  for (const std::string& name : {kMueller, std::string("M\x81ller")}) {
    Result run = RunProgram("A\n" + name + "\n12\nexit\n");
    EXPECT_EQ(run.files, Files({{"Clients.txt", Record(name, "12")}}));
  }
}

}  // namespace
}  // namespace testing_clients

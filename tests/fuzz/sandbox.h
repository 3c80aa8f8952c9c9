#ifndef CLIENTS_TESTS_FUZZ_SANDBOX_H_
#define CLIENTS_TESTS_FUZZ_SANDBOX_H_

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// What one in-process run of the command loop works in: a folder of its
// own, and the standard streams pointed at its input and away from the
// fuzzer's terminal.
namespace fuzz {

// A fresh, empty folder that is the working folder while the object lives.
// It is made in /dev/shm where there is one, since the program syncs after
// every change, else in $TMPDIR or /tmp.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();  // goes back to the former working folder, removes this one
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  std::vector<std::string> Entries() const;

 private:
  std::string path_;
  int former_;  // the former working folder, held open
};

// The whole of the file `name` in the working folder; nothing if missing.
std::optional<std::string> ReadFile(const char* name);
void WriteFile(const char* name, const std::string& data);

// Swallows whatever is written to it.
class Sink : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// While the object lives, std::cin reads `typed` from its start, and
// std::cout and std::cerr write to a sink with the default formatting.
class Console {
 public:
  explicit Console(const std::string& typed);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

 private:
  std::istringstream in_;
  Sink sink_;
  std::streambuf* cin_;
  std::streambuf* cout_;
  std::streambuf* cerr_;
};

// Sends file descriptor 1 to /dev/null, for good: the listing writes there
// directly, past std::cout.
void SilenceStandardOutput();

// Tells what failed in the harness itself, and aborts.
[[noreturn]] void Die(const std::string& what);

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_SANDBOX_H_

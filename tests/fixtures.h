#ifndef CLIENTS_TESTS_FIXTURES_H_
#define CLIENTS_TESTS_FIXTURES_H_

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// The records and the file helper that every kind of test shares: the
// black-box tables, the in-process tests and the fuzzer. The in-process
// tests build for Windows too, so this uses only the standard library.
namespace testing_clients {

// A folder's contents: each entry's path ("data/ledger.txt") and its bytes;
// a folder is an entry of its own, kFolder.
using Files = std::map<std::string, std::string>;
inline constexpr const char* kFolder = "<folder>";

// The three lines of a client record, as the program writes them.
inline std::string Record(const std::string& name, const std::string& amount) {
  return "Name: " + name + "\n$ " + amount + " in debt.\n\n";
}

// The clients the tables meet again and again.
inline const std::string kA = Record("A", "1");
inline const std::string kB = Record("B", "2");
inline const std::string kC = Record("C", "3");
inline const std::string kBakery = Record("Bakery", "100");
inline const std::string kKiosk = Record("Kiosk", "5");
inline const std::string kCorner = Record("Corner Shop", "250");
// A ledger of someone else's that a planted link or folder aims at.
inline const std::string kVictim = Record("Victim", "1");

// The block that file systems sharing blocks between files share, and
// that a rewrite clones the unchanged front of the ledger by: 4 KiB on
// those the tests make (XFS).
inline constexpr size_t kSharedBlock = 4096;

// Records of many clients, then a line of x's and an empty line, exactly
// `size` bytes in all (at least a few hundred), so that what follows
// starts at offset `size`: a front that a removal or payment of a later
// client leaves unchanged.
inline std::string FrontOf(size_t size) {
  std::string out;
  for (int i = 0; out.size() + 100 < size; ++i) {
    out += Record("Client " + std::to_string(i), std::to_string(i));
  }
  return out + std::string(size - out.size() - 2, 'x') + "\n\n";
}

// `text` with CR and line feed line ends.
inline std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// `text` again and again, until it is at least `size` bytes long.
inline std::string RepeatedUntil(const std::string& text, size_t size) {
  std::string out;
  while (out.size() < size) out += text;
  return out;
}

// The bytes of the file `path`; none when it cannot be read.
inline std::string ReadFileOrEmpty(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_FIXTURES_H_

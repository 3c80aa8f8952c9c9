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

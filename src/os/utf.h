#ifndef CLIENTS_OS_UTF_H_
#define CLIENTS_OS_UTF_H_

#include <cstddef>
#include <string>
#include <string_view>

// The program's text is UTF-8 bytes; a Windows console's is UTF-16. These
// turn one into the other a piece at a time, as a stream is read or
// written: a character split between two pieces is carried over to the
// next, never replaced. What cannot be a character becomes U+FFFD. Pure
// functions of their input, so that they are tested on every system.
namespace os {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

class Utf8ToUtf16 {
 public:
  // Appends the UTF-16 of `bytes` to `out`. The start of a character at
  // the end is held back for the next call. Each ill-formed piece (the
  // longest start of a character that cannot go on, or a byte that cannot
  // begin one) becomes one U+FFFD, as Unicode recommends.
  void Convert(std::string_view bytes, std::u16string* out);
  // How many bytes are held back.
  size_t held() const { return held_.size(); }

 private:
  std::string held_;  // at most three bytes
};

class Utf16ToUtf8 {
 public:
  // Appends the UTF-8 of `units` to `out`. A high surrogate at the end is
  // held back for the low one that the next call may begin with; a
  // surrogate without its other half becomes U+FFFD.
  void Convert(std::u16string_view units, std::string* out);
  bool held() const { return high_ != 0; }

 private:
  char16_t high_ = 0;
};

}  // namespace os

#endif  // CLIENTS_OS_UTF_H_

#ifndef CLIENTS_OS_BYTE_SEARCH_H_
#define CLIENTS_OS_BYTE_SEARCH_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// A search of raw bytes, done by the C library's fast routine where it
// has one (glibc), and plainly elsewhere.
namespace os {

// Where `c` last occurs in the `n` bytes at `data`, or nullptr.
inline const char* FindLastByte(const char* data, size_t n, char c) {
#ifdef __GLIBC__
  return static_cast<const char*>(memrchr(data, c, n));
#else
  size_t at = std::string_view(data, n).rfind(c);
  return at == std::string_view::npos ? nullptr : data + at;
#endif
}

}  // namespace os

#endif  // CLIENTS_OS_BYTE_SEARCH_H_

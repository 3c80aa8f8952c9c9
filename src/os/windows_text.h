#ifndef CLIENTS_OS_WINDOWS_TEXT_H_
#define CLIENTS_OS_WINDOWS_TEXT_H_

#include <windows.h>

#include <string>

namespace os {

// A path as Windows' wide calls take it: the program's paths are UTF-8.
inline std::wstring Wide(const std::string& path) {
  if (path.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, path.data(),
                              static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                      wide.data(), n);
  return wide;
}

}  // namespace os

#endif  // CLIENTS_OS_WINDOWS_TEXT_H_

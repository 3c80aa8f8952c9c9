#ifndef CLIENTS_OS_PLACE_ACCESS_H_
#define CLIENTS_OS_PLACE_ACCESS_H_

#include <string>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include "os/files.h"

namespace os {

// What the twins of this room see of a Place. On POSIX systems, the
// descriptor that names are looked up in (without O_PATH, AT_FDCWD and the
// place's path); on Windows, the place's path.
struct PlaceAccess {
  static const std::string& Path(const Place& place) { return place.path_; }
  // How `name` of the folder `place` is given to the system's calls.
  static std::string Name(const Place& place, const std::string& name) {
    if (place.fd_.valid() || place.path_.empty() || place.path_ == "." ||
        !RootOf(name).empty()) {
      return name;
    }
    if (place.path_.ends_with('/')) return place.path_ + name;
    return place.path_ + "/" + name;
  }
  static void Set(Place* place, int fd, const std::string& path) {
    place->fd_.reset(fd);
    place->path_ = path;
  }
#ifndef _WIN32
  static int Fd(const Place& place) {
    return place.fd_.valid() ? place.fd_.get() : AT_FDCWD;
  }
#endif
};

}  // namespace os

#endif  // CLIENTS_OS_PLACE_ACCESS_H_

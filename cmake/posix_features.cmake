# The POSIX system room's optional features, each decided here by a check
# of where it is declared, into one generated header, os/features.h (see
# cmake/features.h.in). CLIENTS_PORTABLE_POSIX=ON turns every one off:
# Linux then builds the room as a POSIX system without them would, so
# that its fallbacks are built and tested.
include(CheckSymbolExists)
include(CheckCXXSourceCompiles)

option(CLIENTS_PORTABLE_POSIX
       "Build the POSIX system room without the system's optional features"
       OFF)

# The checks see what the compiler's own defaults let a program see
# (g++ defines _GNU_SOURCE for C++).
check_symbol_exists(O_PATH fcntl.h CLIENTS_CHECK_O_PATH)
check_symbol_exists(AT_EMPTY_PATH fcntl.h CLIENTS_CHECK_AT_EMPTY_PATH)
check_symbol_exists(F_OFD_SETLK fcntl.h CLIENTS_CHECK_OFD_LOCKS)
check_symbol_exists(F_FULLFSYNC fcntl.h CLIENTS_CHECK_FULLFSYNC)
# A macro such as SYNC_FILE_RANGE_WRITE may be defined where the function
# is not declared: the function itself is looked for.
check_symbol_exists(sync_file_range fcntl.h CLIENTS_CHECK_SYNC_FILE_RANGE)
check_symbol_exists(FICLONERANGE "sys/ioctl.h;linux/fs.h"
                    CLIENTS_CHECK_CLONE_RANGE)
check_symbol_exists(FS_IOC_GETFLAGS "sys/ioctl.h;linux/fs.h"
                    CLIENTS_CHECK_FILE_FLAGS)
check_cxx_source_compiles("
  #include <fcntl.h>
  #include <sys/stat.h>
  int main() {
    struct statx about;
    const char here[] = {'.', 0};
    return statx(AT_FDCWD, here, AT_SYMLINK_NOFOLLOW, 0, &about) +
           static_cast<int>(STATX_ATTR_IMMUTABLE & STATX_ATTR_APPEND);
  }" CLIENTS_CHECK_STATX_ATTRIBUTES)
check_symbol_exists(fstatfs "sys/vfs.h" CLIENTS_CHECK_FSTATFS)
check_symbol_exists(XFS_SUPER_MAGIC "linux/magic.h" CLIENTS_CHECK_XFS_MAGIC)
check_symbol_exists(BTRFS_SUPER_MAGIC "linux/magic.h"
                    CLIENTS_CHECK_BTRFS_MAGIC)
check_symbol_exists(getgrouplist "grp.h;unistd.h" CLIENTS_CHECK_GETGROUPLIST)
check_symbol_exists(NSIG signal.h CLIENTS_CHECK_NSIG)
# Attributes as Linux keeps them (the access list among them), with
# Linux's calls: other systems' calls of these names take other arguments.
check_cxx_source_compiles("
  #include <sys/types.h>
  #include <sys/xattr.h>
  int main() {
    char names[64] = {'u', 's', 'e', 'r', '.', 'x', 0};
    return static_cast<int>(flistxattr(0, names, sizeof names) +
                            fgetxattr(0, names, names, sizeof names) +
                            fsetxattr(0, names, names, 1, 0) +
                            fremovexattr(0, names));
  }" CLIENTS_CHECK_XATTR)

# Each feature: its check's answer, or off in the portable build.
macro(clients_feature name)
  set(CLIENTS_HAVE_${name} 0)
  foreach(check ${ARGN})
    if(NOT ${check} OR CLIENTS_PORTABLE_POSIX)
      set(CLIENTS_HAVE_${name} 0)
      break()
    endif()
    set(CLIENTS_HAVE_${name} 1)
  endforeach()
endmacro()
clients_feature(PINNED_WALK CLIENTS_CHECK_O_PATH CLIENTS_CHECK_AT_EMPTY_PATH)
clients_feature(OFD_LOCKS CLIENTS_CHECK_OFD_LOCKS)
clients_feature(FULLFSYNC CLIENTS_CHECK_FULLFSYNC)
clients_feature(SYNC_FILE_RANGE CLIENTS_CHECK_SYNC_FILE_RANGE)
clients_feature(CLONE_RANGE CLIENTS_CHECK_CLONE_RANGE)
clients_feature(FILE_FLAGS CLIENTS_CHECK_FILE_FLAGS)
clients_feature(STATX_ATTRIBUTES CLIENTS_CHECK_STATX_ATTRIBUTES)
clients_feature(FILE_SYSTEM_KIND CLIENTS_CHECK_FSTATFS CLIENTS_CHECK_XFS_MAGIC
                CLIENTS_CHECK_BTRFS_MAGIC)
clients_feature(GETGROUPLIST CLIENTS_CHECK_GETGROUPLIST)
clients_feature(NSIG CLIENTS_CHECK_NSIG)
clients_feature(XATTR CLIENTS_CHECK_XATTR)

set(CLIENTS_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/features.h.in
               ${CLIENTS_GENERATED_DIR}/os/features.h)

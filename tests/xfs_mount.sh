#!/bin/bash
# Makes, or takes down, the XFS file system that the tests of a rewrite on
# a file system that shares blocks between files run on: one loop-mounted
# image a test run (CTest's fixture "xfs").
#
#   tests/xfs_mount.sh up DIR      the image DIR/image, mounted at DIR/mount
#   tests/xfs_mount.sh down DIR    unmounts it (which frees the loop device)
#                                  and removes DIR
#
# Where it cannot be made (not root, no mkfs.xfs, no loop device), "up"
# still succeeds and leaves the reason in DIR/skipped: the tests that need
# it then skip, saying why (tests/on_xfs.sh).
set -u
what=$1
dir=$2

skip() {
  echo "$1" >"$dir/skipped"
  echo "tests on XFS skipped: $1"
  exit 0
}

case "$what" in
  up)
    "$0" down "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" = 0 ] || skip "mounting a file system needs root"
    command -v mkfs.xfs >/dev/null || skip "no mkfs.xfs (package xfsprogs)"
    # Sparse: the tests write a few MiB. XFS wants 300 MiB at least.
    truncate -s 512M "$dir/image" || skip "cannot make an image in $dir"
    mkfs.xfs -q -b size=4096 -m reflink=1 "$dir/image" 2>"$dir/mkfs.err" ||
      skip "mkfs.xfs failed: $(cat "$dir/mkfs.err")"
    mkdir "$dir/mount"
    mount -o loop "$dir/image" "$dir/mount" 2>"$dir/mount.err" ||
      skip "cannot loop-mount the image: $(cat "$dir/mount.err")"
    # As /tmp: tests that run as another user make their folders here too.
    chmod 1777 "$dir/mount"
    ;;
  down)
    # Also after an interrupted run (make test's trap, make clean), when
    # the tests' processes may still be ending: the mount is tried again
    # for a few seconds, then detached lazily, to go once they have.
    if [ "$(id -u)" != 0 ] && mountpoint -q "$dir/mount" 2>/dev/null; then
      echo "$dir/mount is mounted: only root can unmount it" >&2
      exit 1
    fi
    tries=0
    while mountpoint -q "$dir/mount" 2>/dev/null; do
      if umount "$dir/mount" 2>/dev/null; then continue; fi
      tries=$((tries + 1))
      if [ "$tries" -ge 20 ]; then
        umount -l "$dir/mount" || exit 1
        echo "$dir/mount was busy: unmounted lazily" >&2
      else
        sleep 0.2
      fi
    done
    # An image attached to a loop device but never mounted.
    if [ -e "$dir/image" ] && command -v losetup >/dev/null; then
      for device in $(losetup -n -O NAME -j "$dir/image" 2>/dev/null); do
        losetup -d "$device"
      done
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 up|down DIR" >&2
    exit 2
    ;;
esac

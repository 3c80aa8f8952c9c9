#!/bin/bash
# Runs a test program with its folders on the XFS file system that
# tests/xfs_mount.sh made in DIR, or skips (status 77, CTest's
# SKIP_RETURN_CODE) with the reason it could not be made.
#
#   tests/on_xfs.sh DIR PROGRAM [ARGUMENT...]
set -u
dir=$1
shift
if [ -e "$dir/skipped" ]; then
  echo "skipped: $(cat "$dir/skipped")"
  exit 77
fi
kind=$(stat -f -c %T "$dir/mount" 2>/dev/null)
if [ "$kind" != xfs ]; then
  echo "$dir/mount is not an XFS mount (${kind:-missing})" >&2
  exit 1
fi
TMPDIR="$dir/mount" exec "$@"

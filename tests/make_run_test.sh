#!/bin/bash
# `make -C CHECKOUT run`, typed in a shop's folder, runs the program there:
# the record it adds is in that folder's Clients.txt, whatever the folder's
# name holds. The build is the one at hand (nothing is configured or
# built again).
#
#   tests/make_run_test.sh CHECKOUT BUILD_DIR
set -u
checkout=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "make run: $*" >&2
  exit 1
}

# A make above this one (make test) hands on its flags and its level.
unset MAKEFLAGS MFLAGS MAKELEVEL
folder="$tmp/the shop's \$HOME folder"
mkdir "$folder"
cd "$folder" || exit 1
printf 'A\nBakery\n100\nexit\n' |
  make -s -C "$checkout" run BUILD_DIR="$build" CONFIGURE=: BUILD=: \
    >"$tmp/out" 2>&1 || fail "failed: $(cat "$tmp/out")"
[ "$(cat "$folder/Clients.txt" 2>/dev/null)" = $'Name: Bakery\n$ 100 in debt.' ] ||
  fail "no ledger with the record in the folder make was called from"
echo "make -C CHECKOUT run keeps the ledger in the caller's folder"

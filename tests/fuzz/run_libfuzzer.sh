#!/usr/bin/env bash
# Builds the libFuzzer driver with clang, with AddressSanitizer and UBSan,
# and runs it over the kept corpus.
#
#   tests/fuzz/run_libfuzzer.sh [SECONDS [LIBFUZZER_FLAG...]]
#       fuzzes for SECONDS (default 60). New inputs go to
#       build-fuzz/corpus; the kept corpus is only read. A failing input is
#       written to build-fuzz/artifacts/ and the script fails.
#   tests/fuzz/run_libfuzzer.sh --merge
#       replaces tests/fuzz/corpus by a minimal set of the inputs in it and
#       in build-fuzz/corpus that together reach as much of the program.
#
# When clang's libFuzzer is missing, it says so and exits 0: the seeded
# driver that `make test` runs still covers the target.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${FUZZ_BUILD_DIR:-build-fuzz}
kept=tests/fuzz/corpus
mkdir -p "$build"

if ! command -v clang++ >/dev/null ||
   ! cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIENTS_SANITIZE=ON \
       -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
       >"$build/configure.log" 2>&1 ||
   ! cmake --build "$build" --target clients_fuzzer -j 2 \
       >"$build/build.log" 2>&1; then
  echo "run_libfuzzer: clang's libFuzzer cannot be built here" \
       "(see $build/*.log); not fuzzing" >&2
  exit 0
fi
fuzzer="$build/tests/fuzz/clients_fuzzer"

if [ "${1:-}" = "--merge" ]; then
  merged=$(mktemp -d)
  # Edges alone, not how often each is hit: that keeps one input per
  # piece of code reached, a small set worth keeping in the repository.
  "$fuzzer" -merge=1 -use_counters=0 "$merged" "$kept" "$build/corpus"
  if [ -z "$(ls -A "$merged")" ]; then
    echo "run_libfuzzer: the merge kept no input; $kept is left as it was" >&2
    exit 1
  fi
  # The new set takes the old one's place only once it is whole.
  rm -rf "$kept.new" "$kept.old"
  cp -r "$merged" "$kept.new"
  mv "$kept" "$kept.old"
  mv "$kept.new" "$kept"
  rm -rf "$kept.old" "$merged"
  echo "run_libfuzzer: $(ls "$kept" | wc -l) inputs kept in $kept"
  exit 0
fi

seconds=${1:-60}
shift || true
mkdir -p "$build/corpus" "$build/artifacts"
"$fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -dict=tests/fuzz/clients.dict -artifact_prefix="$build/artifacts/" \
  "$@" "$build/corpus" "$kept"

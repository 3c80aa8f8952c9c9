# The two commands a newcomer needs: `make run` and `make test`.
# `make lint` checks the layout and runs clang-tidy.
# `make windows` cross-builds clients.exe; `make test-windows` tests it under Wine.
# `make package` makes the Debian package; `make windows-package` the zip.
# `make bench` times the program on large ledgers.
BUILD_DIR ?= build
CMAKE_ARGS ?=
JOBS ?= 2

.PHONY: all build run test test-portable lint windows test-windows package windows-package \
  install bench fuzz clean

all: build

# Each target first installs what it needs and the machine lacks (as
# root), or names it and stops. The program needs only a compiler, CMake
# and make; the tests are built too where GoogleTest is.
#
# Builds are quiet: CMake's configure log goes to $(BUILD_DIR)/configure.log
# and is shown only when configuring fails, and the build shows one line a
# compiled file and every error in full, without the lines that say a
# target is up to date. VERBOSE=1 shows everything.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
ifeq ($(VERBOSE),)
# $(call configure_in,FOLDER,ARGUMENTS) and $(call build_in,FOLDER)
configure_in = @mkdir -p $(1) && \
  cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 || \
  { cat $(1)/configure.log >&2; echo "configuring $(1) failed" >&2; exit 1; }
QUIET = 2>&1 | sed -u -e '/: Entering directory /d' -e '/: Leaving directory /d' \
  -e '/Built target /d' -e '/^Consolidate compiler generated dependencies/d' \
  -e '/^Scanning dependencies of target/d' \
  -e 's|Building [A-Z]* object \(.*/\)\{0,1\}CMakeFiles/[^/]*\.dir/\(.*\)\.o\(bj\)\{0,1\}$$|compiling \1\2|'
build_in = @cmake --build $(1) -j $(JOBS)
else
configure_in = cmake -S . -B $(1) $(2)
QUIET =
build_in = cmake --build $(1) -j $(JOBS)
endif
CONFIGURE = $(call configure_in,$(BUILD_DIR),$(CMAKE_ARGS))
BUILD = $(call build_in,$(BUILD_DIR))

build:
	@.ci/setup build
	$(CONFIGURE)
	$(BUILD) $(QUIET)

# Starts the program in the folder make was called from, the caller's
# working directory, which its shell hands on as PWD: `make -C CHECKOUT`
# moves make and CURDIR into the checkout, but leaves PWD as it was. (With
# no PWD, the program runs in CURDIR.) "exit" ends a run with status 255
# (the program returns -1), which is a normal end here.
CALLER_FOLDER := $(value PWD)
run:
	@.ci/setup build
	$(CONFIGURE)
	$(BUILD) --target clients $(QUIET)
	@folder='$(subst ','\'',$(CALLER_FOLDER))'; program="$(abspath $(BUILD_DIR))/clients"; \
	  cd -- "$${folder:-.}" && "$$program"; \
	  status=$$?; [ $$status -eq 0 ] || [ $$status -eq 255 ]

# As root, the tests on XFS loop-mount an image in $(BUILD_DIR)/xfs; it
# is taken down however the run ends, Ctrl-C included. After the summary,
# each skipped test is listed with its reason, from CTest's JUnit report
# (CTest 3.21 and later).
test:
	@.ci/check-rooms
	@.ci/check-posix-names
	@.ci/setup test
	$(CONFIGURE)
	$(BUILD) $(QUIET)
	@rm -f $(BUILD_DIR)/test-report.xml; report=(); \
	  case "$$(ctest --help)" in *--output-junit*) report=(--output-junit test-report.xml);; esac; \
	  trap 'tests/xfs_mount.sh down $(BUILD_DIR)/xfs' EXIT; \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS) "$${report[@]}"; \
	  status=$$?; .ci/skip-reasons $(BUILD_DIR)/test-report.xml; exit $$status

# clang-format and clang-tidy, as CI runs them.
lint:
	@.ci/setup lint
	$(CONFIGURE)
	.ci/lint $(BUILD_DIR)

# The Windows program, clients.exe, cross-built with MinGW-w64 into one
# self-contained file; and the black-box tables run on it under Wine.
WINDOWS_BUILD_DIR ?= build-windows
windows:
	@.ci/setup windows
	$(call configure_in,$(WINDOWS_BUILD_DIR),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS))
	$(call build_in,$(WINDOWS_BUILD_DIR)) --target clients $(QUIET)

test-windows: windows
	@.ci/setup test
	$(call build_in,$(WINDOWS_BUILD_DIR)) --target clients_unit_tests $(QUIET)
	$(CONFIGURE)
	$(BUILD) --target clients_tests $(QUIET)
	.ci/test-windows $(BUILD_DIR) $(WINDOWS_BUILD_DIR)

# The packages, in build-package/: clients_VERSION_ARCH.deb, the program
# built with Debian's hardening flags; and clients-VERSION-windows-x86_64.zip.
# As quiet as the builds above: each says at the end what it made.
PACKAGE_DIR ?= build-package
package:
	@.ci/setup package
	@JOBS=$(JOBS) packaging/make-deb $(PACKAGE_DIR) $(QUIET)

windows-package: windows
	@.ci/setup windows-package
	@packaging/make-windows-zip $(WINDOWS_BUILD_DIR) $(PACKAGE_DIR)

# The whole suite once more on the portable POSIX build (every optional
# feature of the system room off: walk by path, the process's record
# locks, a plain copy, fsync), in $(PORTABLE_BUILD_DIR), with a run of the
# usual build, $(BUILD_DIR)/clients, beside it where that is built.
PORTABLE_BUILD_DIR ?= build-portable
test-portable:
	$(MAKE) test BUILD_DIR=$(PORTABLE_BUILD_DIR) CMAKE_ARGS="$(CMAKE_ARGS) \
	  -DCLIENTS_PORTABLE_POSIX=ON \
	  -DCLIENTS_PARTNER_PROGRAM=$(CURDIR)/$(BUILD_DIR)/clients"

# Times the release program against peers on large ledgers (a few
# minutes, ~1 GB of temporary disk). Not part of `make test`.
# BENCH_XFS=DIR also times the rewrites in DIR, a folder on an XFS mount
# made beforehand, where the unchanged front of a ledger is cloned.
BENCH_BUILD_DIR ?= build-release
BENCH_XFS ?=
# The benchmark that the speed targets of the project's issues refer to,
# beside the checkout, run after the project's own where it is there.
SHARED_BENCH ?= ../shared/bench/bench
SHARED_BENCH_ARGS ?= --runs 11 --target list=1.15 --target remove=1.0 --target pay=1.2
bench:
	cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS) --target clients
	@echo "load before: $$(cat /proc/loadavg)"
	@status=0; \
	  python3 bench/run.py $(BENCH_BUILD_DIR)/clients \
	    $(if $(BENCH_XFS),--xfs-dir $(BENCH_XFS)) $(BENCH_ARGS) || status=$$?; \
	  if [ -x $(SHARED_BENCH) ]; then \
	    $(SHARED_BENCH) $(BENCH_BUILD_DIR)/clients $(SHARED_BENCH_ARGS) || status=$$?; \
	  else echo "bench: $(SHARED_BENCH) is not here; only the project's own ran"; fi; \
	  echo "load after: $$(cat /proc/loadavg)"; exit $$status

# Fuzzes the command loop with libFuzzer (needs clang) for FUZZ_SECONDS.
FUZZ_SECONDS ?= 600
fuzz:
	tests/fuzz/run_libfuzzer.sh $(FUZZ_SECONDS)

# Installs the program, stripped, and its man page (under /usr/local unless
# CMAKE_ARGS gives another CMAKE_INSTALL_PREFIX); every file it installed is
# then listed in $(BUILD_DIR)/install_manifest.txt.
install: build
	cmake --install $(BUILD_DIR) --strip

# Every build folder that a target here or CI makes, once the XFS image
# that an interrupted test run may have left mounted in one is unmounted.
BUILD_FOLDERS = $(sort $(BUILD_DIR) build $(BENCH_BUILD_DIR) build-sanitize \
  build-fuzz $(WINDOWS_BUILD_DIR) $(PACKAGE_DIR) build-package)
clean:
	@for folder in $(BUILD_FOLDERS); do \
	  [ ! -d "$$folder/xfs" ] || tests/xfs_mount.sh down "$$folder/xfs" || exit 1; \
	done
	rm -rf $(BUILD_FOLDERS)

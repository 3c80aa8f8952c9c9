# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_ARGS ?=
JOBS ?= 2

.PHONY: all build run test install bench clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the program in the folder make was called from. "exit" ends a run
# with status 255 (the program returns -1), which is a normal end here.
run: build
	@cd "$(CURDIR)" && "$(abspath $(BUILD_DIR))/clients"; \
	  status=$$?; [ $$status -eq 0 ] || [ $$status -eq 255 ]

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Fuzzes the command loop with libFuzzer (needs clang) for FUZZ_SECONDS.
FUZZ_SECONDS ?= 600
.PHONY: fuzz
fuzz:
	tests/fuzz/run_libfuzzer.sh $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)

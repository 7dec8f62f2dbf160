# Front door: `make run` and `make test` install what is missing, build, then
# start the server or run every test in a private, loopback-only network.
# `make test` runs the suite twice: built as usual (build/) and built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, clang).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build configure-asan build-asan test test-normal test-asan run clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=$$(command -v clang++ >/dev/null 2>&1 && echo clang++ || echo g++) \
	    -DCMAKE_C_COMPILER=$$(command -v clang >/dev/null 2>&1 && echo clang || echo gcc); \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The sanitizer tree: the same sources, built for the tests only (no fuzz
# targets, no benchmarks); see cmake/SkirmixSanitizers.cmake.
configure-asan: deps
	@if [ ! -f $(ASAN_DIR)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_DIR) -G Ninja -DSKIRMIX_SANITIZE=ON \
	    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang; \
	fi

build-asan: configure-asan
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# Both suites run even when the first fails, so one run shows every failure.
test: build build-asan
	@status=0; \
	echo "== tests of the normal build ($(BUILD_DIR))"; \
	bash scripts/run-tests.sh $(BUILD_DIR) || status=1; \
	echo "== tests of the sanitizer build ($(ASAN_DIR))"; \
	bash scripts/run-tests.sh $(ASAN_DIR) || status=1; \
	exit $$status

test-normal: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

test-asan: build-asan
	@bash scripts/run-tests.sh $(ASAN_DIR)

run: build
	@bash scripts/run-server.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)

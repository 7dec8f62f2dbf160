# Front door: `make run` and `make test` install what is missing, build, then
# start the server or run every test in a private, loopback-only network.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build test run clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=$$(command -v clang++ >/dev/null 2>&1 && echo clang++ || echo g++) \
	    -DCMAKE_C_COMPILER=$$(command -v clang >/dev/null 2>&1 && echo clang || echo gcc); \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

run: build
	@bash scripts/run-server.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)

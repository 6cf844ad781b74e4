# make run · make probe · make test · make bench — each does its own set-up first.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Set-up and build output go to standard error, so that `make probe`'s standard output holds its JSON lines only.
MAKEFLAGS += --no-print-directory

.PHONY: setup build test test-native test-web bench run probe windows-test

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) >&2

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@bash scripts/windows-test.sh $(BUILD)/windows $(JOBS)
	@bash scripts/format.sh --check
	@npm run --silent typecheck
	@npm run --silent cycles
	@npm test --silent

# The Windows build and its tests under Wine alone.
windows-test: setup
	@bash scripts/windows-test.sh $(BUILD)/windows $(JOBS)

bench: build
	@bash bench/run.sh $(BUILD)

# Quiet: one line per stage, the build's output in $(BUILD)/make-run.log.
run: setup
	@bash scripts/quiet-build.sh $(BUILD) $(JOBS) $(CMAKE_FLAGS)
	@bash scripts/run.sh $(BUILD)

probe: build
	@bash scripts/probe.sh $(BUILD)

# Morvane: the two everyday commands are `make run` and `make test`.
# Each one installs what is missing, configures once and builds incrementally.
#   make test CMAKE_FLAGS=-DMORVANE_WERROR=ON    a change of CMAKE_FLAGS configures build/ again
#   make test CTEST_FLAGS="-LE slow"             leaves out the million-row, soak and real-display tests
#   make test CTEST_JOBS=1                       one test process at a time (default: two per core)
#   make asan        the Qt-free libraries, the command line and their tests under ASan + UBSan
#   make asan-gui    the window's suites (grids, capture, recording, reader, sender) under ASan + UBSan
#   make format      rewrites every C++ source in the house style; `make check-format` only checks
#   make fuzz        every fuzz target, FUZZ_SECONDS (default 60) each
#   make deb         the Debian package into build/pacote (scripts/check-deb.sh installs and tries it)

BUILD   ?= build
ASAN_BUILD ?= build-asan
ASAN_GUI_BUILD ?= build-asan-gui
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
# Most test processes spend their time waiting (a share that is slow on purpose, a serial line, a
# timer), so ctest runs two per core: on 2 cores the whole suite takes about 20 s instead of 38.
CTEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS ?=
CTEST_FLAGS ?=

# No Qt and no benchmarks in the sanitizer build: they add build time and nothing the engine's own
# tests do not already exercise. -O1 and line tables only (-g1: enough for the stack traces)
# compile about a third faster than -O2 -g.
# The test files are compiled one by one here (in build/ a suite's files are one source), which
# checks that each still builds on its own.
ASAN_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1' \
                   -DMORVANE_SANITIZE=ON -DMORVANE_GUI=OFF -DMORVANE_BENCH=OFF -DMORVANE_UNITY_TESTS=OFF
# Leaks are reported too; any undefined behaviour stops the test with a stack trace.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The window's suites under the same sanitizers, offscreen, with the GUI on: the grid's order worker,
# the folder watcher's, the central sender's and the serial reader's threads, and the pages torn down
# while they run. AddressSanitizer rather than ThreadSanitizer: Debian's Qt is not instrumented and
# its mutexes are futexes ThreadSanitizer cannot see, so every queued signal from a worker would read
# as a race. Only these suites are built, their files together as in build/ (the engine's suites are
# `make asan`'s). The slow entries stay out: the soaks measure resident memory, which the sanitizer's
# quarantine of freed blocks inflates, and under a real X server libxkbcommon-x11 (not ours) reads
# past a block at start-up.
ASAN_GUI_SUITES = morvane_grade_tests morvane_app_tests morvane_leitor_tests morvane_aparencia_tests \
                  morvane_envio_central_tests morvane_app_serial_tests morvane_leitor_de_banda_tests \
                  morvane_controls_tests morvane_app_config_tests
ASAN_GUI_CMAKE_FLAGS = $(filter-out -DMORVANE_GUI=OFF -DMORVANE_UNITY_TESTS=OFF,$(ASAN_CMAKE_FLAGS)) -DMORVANE_GUI=ON

.PHONY: all deps configure build run test bench fuzz asan asan-gui format check-format clean deb

all: build

deps:
	@scripts/setup-deps.sh

configure: deps
	@scripts/configure.sh $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/app/morvane

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(CTEST_JOBS) --timeout 600 $(CTEST_FLAGS)

# The Debian package, into $(BUILD)/pacote; scripts/check-deb.sh installs and tries it.
deb: build
	@cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@scripts/bench.sh $(BUILD)

fuzz: deps
	@scripts/fuzz.sh

asan: deps
	@scripts/configure.sh $(ASAN_BUILD) -G Ninja $(ASAN_CMAKE_FLAGS) $(CMAKE_FLAGS)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(CTEST_JOBS) --timeout 600 $(CTEST_FLAGS)

asan-gui: deps
	@scripts/configure.sh $(ASAN_GUI_BUILD) -G Ninja $(ASAN_GUI_CMAKE_FLAGS) $(CMAKE_FLAGS)
	@cmake --build $(ASAN_GUI_BUILD) -j $(JOBS) --target $(ASAN_GUI_SUITES)
	@cd $(ASAN_GUI_BUILD) && QT_QPA_PLATFORM=offscreen $(ASAN_ENV) ctest --output-on-failure -j $(CTEST_JOBS) \
	  --timeout 600 -LE slow -R "^($$(echo $(ASAN_GUI_SUITES) | tr ' ' '|'))\\." $(CTEST_FLAGS)

format: deps
	@scripts/check-format.sh --fix

check-format: deps
	@scripts/check-format.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ASAN_GUI_BUILD)

# Thin wrapper around CMake for people: make, make test, make test-sanitize, make demo,
# make install (PREFIX=/usr/local by default), make windows and make test-windows.
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
CMAKE_FLAGS ?=
BUILD := build
SANITIZE_BUILD := build-sanitize
WINDOWS_BUILD := build-windows
PREFIX ?= /usr/local

.PHONY: all build programs build-packages packages test test-sanitize demo install format clean \
  windows test-windows

all: build

CONFIGURE = cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build:
	$(CONFIGURE)
	cmake --build $(BUILD)

# The programs alone, without the tests (and without GoogleTest).
programs: build-packages
	$(CONFIGURE)
	cmake --build $(BUILD) --target programs

# The Debian packages that the programs need (the group build of tools/debian-packages.txt),
# as for the tests below.
build-packages:
	bash tools/install-packages.sh build

# The Debian packages of tools/debian-packages.txt that the tests need: installed when this
# may (as root or with sudo), otherwise the apt-get command that would is printed.
packages:
	bash tools/install-packages.sh build test tools

# --no-tests=error: a build without GoogleTest has no test to run, and that is no success.
test: packages build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error

test-sanitize: packages
	cmake -S . -B $(SANITIZE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure --no-tests=error

# The Windows programs (zelk.exe, zelk-dbg.exe, ...) and the Windows test binary, cross-built
# with MinGW-w64 into $(WINDOWS_BUILD); static, they need no DLL beyond the system's.
windows:
	cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD)

# Runs the Windows build under Wine and compares it with the Linux build byte for byte.
test-windows: build windows
	bash tests/wine_check.sh $(BUILD) $(WINDOWS_BUILD)

demo: programs
	$(BUILD)/zelk -s -c -l$(BUILD)/hello.lst -o$(BUILD)/hello.s19 examples/hello.zlk
	cat $(BUILD)/hello.lst $(BUILD)/hello.s19

# zelk, zelk-dbg, zelk-sim (and zelk-lsp) into $(PREFIX)/bin, their manual pages into
# $(PREFIX)/share/man/man1.
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS on its committed corpus
# (the assembler, the assembler running out of memory, zelk-sim's loader and run loop, the
# debug-file reader)
# (FUZZ_JOBS > 1 runs that many processes); new inputs go to $(FUZZ_BUILD)/corpus*, findings to
# $(FUZZ_BUILD)/findings. zelk_oom_fuzz makes one allocation of the run fail. A case is a hang
# after 5 s: a runaway repeat block runs to its caps (65,536 rounds, 262,144 lines a pass), which
# an instrumented build needs up to 1.5 s for, over the two or three runs a target makes of it.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_RUN = $(FUZZ_BUILD)/$(1) $(FUZZ_BUILD)/$(2) fuzz/$(2) $(if $(3),-dict=$(3)) \
  -max_total_time=$(FUZZ_SECONDS) -timeout=5 -detect_leaks=1 -max_len=8192 \
  -artifact_prefix=$(FUZZ_BUILD)/findings/ -print_final_stats=1 \
  $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS))

.PHONY: fuzz
fuzz:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DZELK_FUZZ=ON -DZELK_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target zelk_fuzz zelk_oom_fuzz zelk_sim_fuzz zelk_dbg_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/corpus-oom $(FUZZ_BUILD)/corpus-sim \
	  $(FUZZ_BUILD)/corpus-dbg $(FUZZ_BUILD)/findings
	$(call FUZZ_RUN,zelk_fuzz,corpus,fuzz/zelk.dict)
	$(call FUZZ_RUN,zelk_oom_fuzz,corpus-oom,fuzz/zelk.dict)
	$(call FUZZ_RUN,zelk_sim_fuzz,corpus-sim)
	$(call FUZZ_RUN,zelk_dbg_fuzz,corpus-dbg)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)

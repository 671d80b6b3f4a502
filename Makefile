# Thin wrapper around CMake for people: make, make test, make test-sanitize, make demo,
# make install (PREFIX=/usr/local by default).
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
CMAKE_FLAGS ?=
BUILD := build
SANITIZE_BUILD := build-sanitize
PREFIX ?= /usr/local

.PHONY: all build test test-sanitize demo install format clean

all: build

build:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure

demo: build
	$(BUILD)/zelk -s -c -l$(BUILD)/hello.lst -o$(BUILD)/hello.s19 examples/hello.zlk
	cat $(BUILD)/hello.lst $(BUILD)/hello.s19

# zelk and zelk-dbg into $(PREFIX)/bin, their manual pages into $(PREFIX)/share/man/man1.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

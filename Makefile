# Thin wrapper over CMake: `make demo` runs the door on a copy of demo/ in
# local mode, `make test` builds and runs every test (plain and sanitized,
# side by side under CTest), then every test program once more in a random order.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build/release
ASAN := build/asan
FUZZ := build/fuzz
FUZZ_SECONDS ?= 20

.PHONY: all demo test bench fuzz install clean profile

all: $(BUILD)/profiled
	cmake --build $(BUILD) -j $(JOBS)

# The optimized build is laid out by the counts of an instrumented door's run
# (bench/train-profile.sh), taken when the folder is first configured;
# `make profile` takes them afresh after changes to the code.
$(BUILD)/profiled:
	sh bench/train-profile.sh $(BUILD) $(JOBS)

profile:
	rm -f $(BUILD)/profiled
	$(MAKE) all

$(ASAN)/Makefile:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTALLYKIN_SANITIZE=ON -DTALLYKIN_BENCH=OFF

demo: all
	sh demo/run-demo.sh $(BUILD)/tallykin build/demo

test: $(BUILD)/profiled $(ASAN)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	sh tests/shuffled_pass.sh $(BUILD)/tests

# Every fuzz target built with clang and run FUZZ_SECONDS seconds (make fuzz
# FUZZ_SECONDS=900 for a longer run).
$(FUZZ)/Makefile:
	cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYKIN_FUZZ=ON -DTALLYKIN_BENCH=OFF

fuzz: $(FUZZ)/Makefile
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	sh tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

bench: all
	sh bench/run-all.sh $(BUILD)

# PREFIX is where the programs will live; DESTDIR, when set, is prepended to
# every installed path (for packaging), as usual.
PREFIX ?= /usr/local
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf build

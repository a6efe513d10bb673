# Thin wrapper over CMake: `make demo` runs the door on a copy of demo/ in
# local mode, `make test` builds and runs every test (plain and sanitized,
# side by side under CTest), then every test program once more in a random order.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build/release
ASAN := build/asan

.PHONY: all demo test bench clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/Makefile:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTALLYKIN_SANITIZE=ON -DTALLYKIN_BENCH=OFF

demo: all
	sh demo/run-demo.sh $(BUILD)/tallykin build/demo

test: $(BUILD)/Makefile $(ASAN)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	sh tests/shuffled_pass.sh $(BUILD)/tests

bench: all
	sh bench/run-all.sh $(BUILD)

clean:
	rm -rf build

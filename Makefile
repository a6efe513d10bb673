# Thin wrapper over CMake. Each command first has scripts/dependencies.sh
# check (and, as root on Debian, install) the system packages it needs.
#   make           the programs, optimized (build/release)
#   make demo      the door alone, then runs it on a copy of demo/ in local mode
#   make test      every test, plain and sanitized side by side under CTest,
#                  then every test program once more in a random order
#   make release   the programs optimized by a profile of a session and linked
#                  across files (build/pgo)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build/release
TESTS := build/test
ASAN := build/asan
FUZZ := build/fuzz
PGO := build/pgo
FUZZ_SECONDS ?= 20
DEPENDENCIES := sh scripts/dependencies.sh
PROGRAMS := tallykin tallykin-sysop
# The web page (its terminal from the npm registry); left out, with a
# warning, where npm or the font is missing.
WEB := tallykin_web

# The folders' settings; each folder is configured once, when it is made.
# The plain optimized build links no program across files: that link alone
# takes longer than the rest of a rebuild after an edit. The profiled build
# does, as it is built for speed, not for change.
RELEASE_SETTINGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYKIN_TESTS=OFF -DTALLYKIN_BENCH=OFF
PGO_SETTINGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYKIN_LTO=ON -DTALLYKIN_LTO_JOBS=$(JOBS) \
  -DTALLYKIN_TESTS=OFF -DTALLYKIN_BENCH=ON
TEST_SETTINGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYKIN_BENCH=OFF
ASAN_SETTINGS := -DCMAKE_BUILD_TYPE=Debug -DTALLYKIN_SANITIZE=ON -DTALLYKIN_BENCH=OFF
FUZZ_SETTINGS := -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYKIN_FUZZ=ON -DTALLYKIN_BENCH=OFF
# configure <folder> <settings>
configure = [ -f $(1)/CMakeCache.txt ] || cmake -S . -B $(1) $(2)

.PHONY: all demo test shared-folder-test bench bench-build fuzz release install install-release uninstall clean

all:
	@$(DEPENDENCIES) door --optional web
	@$(call configure,$(BUILD),$(RELEASE_SETTINGS))
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS) $(WEB)

demo:
	@$(DEPENDENCIES) door
	@$(call configure,$(BUILD),$(RELEASE_SETTINGS))
	cmake --build $(BUILD) -j $(JOBS) --target tallykin
	sh demo/run-demo.sh $(BUILD)/tallykin build/demo

test:
	@$(DEPENDENCIES) door test web
	@$(call configure,$(TESTS),$(TEST_SETTINGS))
	@$(call configure,$(ASAN),$(ASAN_SETTINGS))
	cmake --build $(TESTS) -j $(JOBS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(TESTS) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	sh tests/shuffled_pass.sh $(TESTS)/tests

# Several machines on this one: nodes and the shared-folder probe through two
# FUSE mounts of one GlusterFS volume, with its default options and with the
# ones the README requires (root, /dev/fuse; exit 77 from the script, said
# why, when the set-up cannot be built here).
shared-folder-test:
	@$(DEPENDENCIES) door test shared
	@$(call configure,$(TESTS),$(TEST_SETTINGS))
	cmake --build $(TESTS) -j $(JOBS) --target node_worker node_check tallykin-sysop
	@sh scripts/shared-folder-test.sh $(TESTS); rc=$$?; [ $$rc = 0 ] || [ $$rc = 77 ]

# Every fuzz target built with clang and run FUZZ_SECONDS seconds (make fuzz
# FUZZ_SECONDS=900 for a longer run).
fuzz:
	@$(DEPENDENCIES) door fuzz
	@$(call configure,$(FUZZ),$(FUZZ_SETTINGS))
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	sh tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

# The benchmarks run against the programs `make` builds; SQLite and LMDB are
# yardsticks only: one that is missing leaves its comparison out.
bench-build:
	@$(DEPENDENCIES) door --optional bench
	@$(call configure,$(BUILD),$(RELEASE_SETTINGS))
	cmake -S . -B $(BUILD) -DTALLYKIN_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

bench: bench-build
	sh bench/run-all.sh $(BUILD)

# The profiled build: an instrumented door runs bench/profile_workload, and
# the programs are built again from what it counted, linked across files.
# Every `make release` starts from an empty folder and takes the counts afresh.
release:
	@$(DEPENDENCIES) door --optional web
	rm -rf $(PGO)
	sh bench/train-profile.sh $(PGO) $(JOBS) $(PGO_SETTINGS)
	cmake --build $(PGO) -j $(JOBS) --target $(PROGRAMS) $(WEB)

# PREFIX is where the programs will live; DESTDIR, when set, is prepended to
# every installed path (for packaging), as usual.
PREFIX ?= /usr/local
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

install-release:
	@[ -f $(PGO)/profiled ] || $(MAKE) release
	cmake --build $(PGO) -j $(JOBS) --target $(PROGRAMS) $(WEB)
	DESTDIR="$(DESTDIR)" cmake --install $(PGO) --prefix "$(PREFIX)"

# Removes what `make install` (or install-release) put under the same PREFIX
# and DESTDIR: the list is what an install into a scratch folder writes.
uninstall: all
	sh scripts/uninstall.sh $(BUILD) "$(DESTDIR)" "$(PREFIX)"

clean:
	rm -rf build

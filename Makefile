# The two commands of the README: `make run` plays, `make test` tests.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/test
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test bench build tools deps deps-test fuzz format format-check clean install package web serve-web

# The Debian packages: only what the game needs for playing it, the test
# tools for the developer targets.
deps:
	@scripts/install-deps run

deps-test:
	@scripts/install-deps run test web

deps-%:
	@scripts/install-deps run $*

$(RELEASE_DIR)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF

# The game alone.
build: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target skarvel

run: build
	$(RELEASE_DIR)/skarvel --data data

# The game and every tool (generators, checker, simulator, figures, the
# board server, ...).
tools: deps-board $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Installs the release build under PREFIX (default /usr/local), below DESTDIR
# when given (for staging): the game, and the board server with the browser
# page it serves when that is built (make web).
install: build deps-board
	cmake $(RELEASE_DIR) >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target skarvel-board
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

# The Debian packages of the release build in build/release/package: the
# game (skarvel) and the board server (skarvel-board), their dependencies
# found from the binaries.
package: deps-package deps-board build
	cmake $(RELEASE_DIR) >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target skarvel-board
	cpack --config $(RELEASE_DIR)/CPackConfig.cmake -B $(RELEASE_DIR)/package
	@ls $(RELEASE_DIR)/package/*.deb

$(TEST_DIR)/CMakeCache.txt:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DSKARVEL_BENCH=OFF

test: deps-test web web-test-deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# Takes the present behaviour as the golden replays' results
# (tests/replays/golden/); only for a change that is meant.
.PHONY: golden
golden: deps-test $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS) --target test_golden
	SKARVEL_UPDATE_GOLDENS=1 $(TEST_DIR)/test_golden

# The long soak under the sanitizers: a million frames of random keys over
# many seeds, invariants checked every frame (not part of `make test`).
SOAK_ARGS ?=
.PHONY: soak
soak: deps-test $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS) --target skarvel-soak
	$(TEST_DIR)/skarvel-soak --data data $(SOAK_ARGS)

# The board's fault tests pushed harder, under the sanitizers: SOAK_BOARD
# times the submissions in each burst and as many rounds of each fault (not
# part of `make test`, which runs them once at the smallest size).
SOAK_BOARD ?= 10
.PHONY: soak-board
soak-board: deps-test $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS) --target test_board_faults skarvel-board
	cd $(TEST_DIR) && SKARVEL_BOARD_SOAK=$(SOAK_BOARD) \
	  ctest --output-on-failure -j 2 --timeout 3000 -R '(BoardFaults|PostgresFaults|SqliteFaults|SlowClients)\.'

bench: deps-bench build
	cmake -S . -B $(RELEASE_DIR) -DSKARVEL_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target skarvel-bench
	$(RELEASE_DIR)/skarvel-bench

$(FUZZ_DIR)/CMakeCache.txt: | deps-fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_SANITIZE=ON \
	  -DSKARVEL_FUZZ=ON -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF

# Every fuzz target for FUZZ_SECONDS each, FUZZ_JOBS at a time, from the
# committed corpus (scripts/run-fuzz), its finds in FUZZ_OUT; FUZZ_MERGE=1
# makes the committed corpus again from what it found, minimal, for
# committing.
FUZZ_MERGE ?= 0
FUZZ_OUT ?= $(CURDIR)/build
fuzz: deps-fuzz $(FUZZ_DIR)/CMakeCache.txt
	cmake $(FUZZ_DIR) > /dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_MERGE=$(FUZZ_MERGE) FUZZ_OUT=$(FUZZ_OUT) \
	  scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

# The browser page: build/web/ holds index.html, its script, the WebAssembly
# module and the data files, for any static web server. The same CMake
# project, under Debian's emscripten with the system libraries its package
# brings, prebuilt: the cache stays frozen, nothing is built into it,
# nothing is fetched, and the compiler's scratch files stay in the build
# folder.
WEB_DIR ?= build/web
WEB_BUILD ?= build/web-build
EMENV = NODE_PATH=/usr/share/nodejs EM_FROZEN_CACHE=1 EMCC_TEMP_DIR=$(abspath $(WEB_BUILD))

web: deps-web
	@mkdir -p $(WEB_BUILD)
	$(EMENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DSKARVEL_PAGE_DIR=$(abspath $(WEB_DIR)) > /dev/null
	$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on 127.0.0.1 (PORT, default 8000) and prints its address.
PORT ?= 8000
serve-web: web
	node scripts/serve-web.mjs $(WEB_DIR) $(PORT)

# The browser tests drive Debian's chromium with puppeteer-core from npm.
web-test-deps: tests/system/web/node_modules/.package-lock.json
tests/system/web/node_modules/.package-lock.json: tests/system/web/package.json tests/system/web/package-lock.json
	cd tests/system/web && npm ci --no-audit --no-fund
.PHONY: web-test-deps

# Every C++ source in the house style (.clang-format); the small trees that
# break the layers on purpose are left as they are.
FORMAT_FILES = $$(git ls-files '*.cpp' '*.h' | grep -v '^tests/fixtures/')
format:
	clang-format -i $(FORMAT_FILES)

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

# The game for 64-bit Windows, cross-built with mingw-w64 against SDL2 built
# from Debian's source package (cached under build/windows-deps):
# build/windows/Skarvel-VERSION-windows-x64.zip and Skarvel-VERSION-x64.msi.
WINDOWS_BUILD ?= build/windows-build
.PHONY: windows windows-test
$(WINDOWS_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release
windows:
	@scripts/install-deps windows
	scripts/build-sdl2-windows $(JOBS)
	$(MAKE) $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows-packages skarvel-sim
	@ls build/windows/*.zip build/windows/*.msi

# The Windows build's tests under wine (scripts/windows-test), held against
# the native release build of the game and the simulator.
windows-test: windows deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target skarvel skarvel-sim
	cmake $(WINDOWS_BUILD) -DSKARVEL_NATIVE_DIR=$(abspath $(RELEASE_DIR)) > /dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	scripts/windows-test $(abspath $(WINDOWS_BUILD)) $(JOBS)

clean:
	rm -rf build

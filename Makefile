# The two commands of the README: `make run` plays, `make test` tests.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/test
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test bench build tools deps deps-test fuzz format clean install package web serve-web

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

bench: deps-bench build
	cmake -S . -B $(RELEASE_DIR) -DSKARVEL_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target skarvel-bench
	$(RELEASE_DIR)/skarvel-bench

$(FUZZ_DIR)/CMakeCache.txt: | deps-fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_SANITIZE=ON \
	  -DSKARVEL_FUZZ=ON -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF

fuzz: deps-fuzz $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_landscape fuzz_bitmap fuzz_wav fuzz_game
	scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

# The browser page: build/web/ holds index.html, its script, the WebAssembly
# module and the data files, for any static web server. Built with Debian's
# emscripten with the system libraries its package brings, prebuilt: the
# cache stays frozen, nothing is built into it, nothing is fetched, and the
# compiler's scratch files stay in the build folder.
WEB_DIR ?= build/web
WEB_OBJ ?= build/web-obj
EMXX ?= em++
EMENV = NODE_PATH=/usr/share/nodejs EM_FROZEN_CACHE=1 EMCC_TEMP_DIR=$(abspath $(WEB_OBJ))
WEB_DATA = sprites2.bmp numbers.bmp fire.wav bomb.wav hit.wav hit_obj.wav dead.wav rocket.wav scape.txt
WEB_SOURCES := $(filter-out platform/sdl_%,$(wildcard platform/*.cpp)) $(wildcard game/*.cpp) \
  $(filter-out app/main.cpp,$(wildcard app/*.cpp)) $(wildcard app/web/*.cpp)
# The title picture is built into the program, and so is the font.
WEB_EMBEDDED := title_picture:app/title.bmp builtin_font:platform/font.bin
WEB_OBJECTS := $(patsubst %.cpp,$(WEB_OBJ)/%.o,$(WEB_SOURCES)) \
  $(foreach e,$(WEB_EMBEDDED),$(WEB_OBJ)/embedded/$(word 1,$(subst :, ,$(e))).o)
WEB_CXXFLAGS = -std=c++20 -O2 -fexceptions -I. -Wall -Wextra -Wpedantic -Werror \
  -Wno-missing-field-initializers -MMD -MP
# Asyncify lets the game's own waits (the frame's sleep, the busy waits on the
# clock, the dialogs) give the browser its turn.
WEB_LDFLAGS = -O2 -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 \
  -sENVIRONMENT=web -sMINIFY_HTML=0 --shell-file platform/web_shell.html \
  $(foreach f,$(WEB_DATA),--preload-file data/$(f)@/$(f))

web: deps-web
	@$(MAKE) --no-print-directory -j $(JOBS) $(WEB_DIR)/index.html

$(WEB_OBJ)/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(EMENV) $(EMXX) $(WEB_CXXFLAGS) -c $< -o $@

# name:file -> $(WEB_OBJ)/embedded/name.cpp holding the bytes as name_ext.
define web_embed
$(WEB_OBJ)/embedded/$(1).cpp: $(2) cmake/embed.cmake
	@mkdir -p $$(dir $$@)
	cmake -DINPUT=$(2) -DOUTPUT=$$@ -DSYMBOL=$(1)_$(subst .,,$(suffix $(2))) -P cmake/embed.cmake
endef
$(foreach e,$(WEB_EMBEDDED),$(eval $(call web_embed,$(word 1,$(subst :, ,$(e))),$(word 2,$(subst :, ,$(e))))))

$(WEB_OBJ)/embedded/%.o: $(WEB_OBJ)/embedded/%.cpp
	$(EMENV) $(EMXX) $(WEB_CXXFLAGS) -c $< -o $@

$(WEB_DIR)/index.html: $(WEB_OBJECTS) platform/web_shell.html $(addprefix data/,$(WEB_DATA))
	@mkdir -p $(WEB_DIR)
	$(EMENV) $(EMXX) $(WEB_OBJECTS) $(WEB_LDFLAGS) -o $@

-include $(WEB_OBJECTS:.o=.d)

# Serves the page on 127.0.0.1 (PORT, default 8000) and prints its address.
PORT ?= 8000
serve-web: web
	node scripts/serve-web.mjs $(WEB_DIR) $(PORT)

# The browser tests drive Debian's chromium with puppeteer-core from npm.
web-test-deps: tests/web/node_modules/.package-lock.json
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	cd tests/web && npm ci --no-audit --no-fund
.PHONY: web-test-deps

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

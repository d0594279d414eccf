# The two commands of the README: `make run` plays, `make test` tests.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/test
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: run test bench build deps fuzz format clean

deps:
	@scripts/install-deps

$(RELEASE_DIR)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF

build: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	cd data && ../$(RELEASE_DIR)/skarvel

$(TEST_DIR)/CMakeCache.txt:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DSKARVEL_BENCH=OFF

test: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# Takes the present behaviour as the golden replays' results
# (tests/replays/golden/); only for a change that is meant.
.PHONY: golden
golden: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS) --target test_golden
	SKARVEL_UPDATE_GOLDENS=1 $(TEST_DIR)/test_golden

# The long soak under the sanitizers: a million frames of random keys over
# many seeds, invariants checked every frame (not part of `make test`).
SOAK_ARGS ?=
.PHONY: soak
soak: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS) --target skarvel-soak
	$(TEST_DIR)/skarvel-soak --data data $(SOAK_ARGS)

bench: build
	$(RELEASE_DIR)/skarvel-bench

$(FUZZ_DIR)/CMakeCache.txt:
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_SANITIZE=ON \
	  -DSKARVEL_FUZZ=ON -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF

fuzz: deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_landscape fuzz_bitmap fuzz_wav fuzz_game
	scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

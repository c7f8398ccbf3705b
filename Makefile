# tolmi: build, test and run.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 10
PEER_RUNS ?= 5

.PHONY: all bootstrap build test test-twins test-whole test-sanitize fuzz bench bench-peers bench-start-end bench-peers-instructions bench-span-instructions run clean

all: build

bootstrap:
	@tools/bootstrap.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: bootstrap $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

# The tests once more with every fast form put back to its twin, in the
# test programs and in the programs they start.
test-twins: build
	cd $(BUILD) && TOLMI_NO_FAST_FORMS=1 ctest -j $(JOBS) --output-on-failure

# Each test binary once more, whole in one process.
test-whole: build
	tools/run_whole_tests.sh $(BUILD)/bin $(JOBS)

test-sanitize: bootstrap
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLMI_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

fuzz: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMI_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tools/run_fuzz.sh $(FUZZ_BUILD)/bin $(FUZZ_SECONDS)

bench: bootstrap
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTOLMI_BENCH=ON -DTOLMI_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bin/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# The same small programs as a tolmi game, a Lua 5.4 script and a Python 3
# script, run alternately from a Release build; prints the median ratios.
bench-peers: bootstrap
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTOLMI_BENCH=ON -DTOLMI_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target tolmi-headless tolmi
	python3 bench/peers/run.py --window $(BUILD)-bench/bin/tolmi $(BUILD)-bench/bin/tolmi-headless $(PEER_RUNS)

# Wall-clock start-up and shutdown of the window program beside the
# headless one, on a game of two empty frames on SDL's dummy drivers.
bench-start-end: bootstrap
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTOLMI_BENCH=ON -DTOLMI_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target tolmi-headless tolmi
	python3 bench/start_end.py $(BUILD)-bench/bin/tolmi $(BUILD)-bench/bin/tolmi-headless

# Instructions per unit of work of the same programs under callgrind, tolmi
# beside Lua 5.4 (and LuaJIT's interpreter where installed).
bench-peers-instructions: bootstrap
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTOLMI_BENCH=ON -DTOLMI_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target tolmi-headless
	python3 bench/peers/callgrind.py $(BUILD)-bench/bin/tolmi-headless

# Instructions per pixel of the blend spans under callgrind: the sprite span,
# and every fill mode beside pixman's operator.
bench-span-instructions: bootstrap
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTOLMI_BENCH=ON -DTOLMI_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target bench_objects_sprites bench_render_fill
	python3 bench/span_instructions.py $(BUILD)-bench

# Builds both programs and opens the demo game in a window, on a copy in the
# build folder: the game is copied anew each time, its saves (the best score)
# are kept from run to run. Without a display, or when the window cannot
# open on it (SDL or the video mode failed), it says so and plays a fixed
# number of frames with scripted keys on SDL's dummy drivers; any other
# failure ends it with the program's own line. Then prints the game's log.
# The scripted keys press Enter on the title card, hold right along the
# first row of coins to the right edge, save (F5), blast (space), lose the
# three lives to rocks, start a new game (Enter) and load the save (F9).
# DEMO_DIR is the copy's folder.
DEMO_DIR ?= $(BUILD)/demo
DEMO_FRAMES ?= 442
DEMO_KEYS ?= 2+13,4-13,4+275,42+286,44-286,62+32,64-32,372+13,374-13,375-275,392+290,394-290
run: bootstrap $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target tolmi tolmi-headless
	@mkdir -p $(DEMO_DIR) && find $(DEMO_DIR) -mindepth 1 -maxdepth 1 ! -name saves -exec rm -rf {} +
	@for f in games/demo/* games/demo/.[!.]*; do [ ! -e "$$f" ] || [ "$${f##*/}" = saves ] || cp -r "$$f" $(DEMO_DIR)/; done
	@mkdir -p $(DEMO_DIR)/saves
	@demo=$(DEMO_DIR); \
	  unseen() { SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $(BUILD)/bin/tolmi --frames $(DEMO_FRAMES) \
	    --keys $(DEMO_KEYS) $$demo/demo.tmi || exit $$?; }; \
	  if [ -z "$$SDL_AUDIODRIVER" ] && ! [ -e /dev/snd ]; then export SDL_AUDIODRIVER=dummy; fi; \
	  if [ -z "$$DISPLAY" ]; then \
	    echo "run: no DISPLAY, so the demo plays $(DEMO_FRAMES) frames unseen on SDL's dummy drivers"; unseen; \
	  else \
	    { { SDL_VIDEODRIVER=$${SDL_VIDEODRIVER:-x11} $(BUILD)/bin/tolmi $$demo/demo.tmi; echo $$? >$$demo/status; } \
	      2>&1 1>&3 | tee $$demo/stderr.txt >&2; } 3>&1; \
	    status=$$(cat $$demo/status); \
	    if [ "$$status" != 0 ]; then \
	      grep -Eq '^tolmi: (SDL_Init|video mode) failed' $$demo/stderr.txt || exit $$status; \
	      echo "run: no window on $$DISPLAY, so the demo plays $(DEMO_FRAMES) frames unseen instead"; \
	      rm -f $$demo/demo.txt; unseen; \
	    fi; \
	  fi
	@cat $(DEMO_DIR)/demo.txt

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BUILD)-bench

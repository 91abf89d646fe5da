# Two commands on a fresh Debian machine:
#   make demo   builds the library and the tool and runs the demonstration
#   make test   builds everything and runs the whole test suite
# Both first install the Debian packages the project needs (as root).

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make pkg-config libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev man-db \
           libtiff-dev libjpeg-dev libtiff-tools libjpeg-turbo-progs imagemagick giflib-tools gifsicle \
           clang libclang-rt-14-dev ffmpeg
# Peers of the PostScript and WordPerfect graphics writers.
PACKAGES += ghostscript libwpg-tools
PACKAGES += netpbm
# PNG and WebP coding, and their peers.
PACKAGES += libspng-dev libwebp-dev webp pngcheck libvips-tools
# The Python package and its tests (Debian's own interpreter).
PACKAGES += python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-hypothesis \
            python3-pil python3-dask python3-distributed

# The peers that `make bench` compares with; CI does not run the benchmarks.
BENCH_PACKAGES = libgif-dev libstb-dev libvips-dev netpbm util-linux
PREFIX ?= /usr/local

.PHONY: deps bench-deps configure build demo test sanitize tsan bench fuzz-build fuzz fuzz-smoke install python clean

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

bench-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/tools/vekimage-demo demo-out

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_BUILD_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The tests of the picture operations that run on several threads, with ThreadSanitizer (in
# $(TSAN_BUILD); not part of CI: the instrumented threads make them a few times slower).
TSAN_TESTS = core_workers_tests color_picture_tests geometry_picture_tests picture_ops_tests tiff_tests bmp_tests targa_tests \
             codecs_common_tests
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_TSAN=ON -DVEK_BUILD_BENCH=OFF >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -R 'Threads|AtOnce|Workers\.'

# Every fuzz target for FUZZ_SECONDS on its seeds (fuzz/corpus/NAME); new inputs go to
# $(FUZZ_BUILD)/corpus/NAME, findings to $(FUZZ_BUILD)/findings.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# CI: a few seconds each, so that the targets never rot.
fuzz-smoke: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) 5

# The Google Benchmark programs, then the comparison with the peers (bench/RESULTS.md; run.sh runs
# the Group 4 page's benchmark too).
bench: bench-deps build
	@for b in $(BUILD)/bench/vek_bench_*; do [ -x "$$b" ] && [ "$${b##*/}" != vek_bench_bilevel ] && "$$b"; done; true
	./bench/compare/run.sh $(BUILD)
	PYTHONPATH=$(BUILD)/python /usr/bin/python3 bench/batch/batch_bench.py

# The library, headers, tool, CMake package and pkg-config file under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Python package for Debian's interpreter, installed with the library under PREFIX (make
# install puts it there too); /usr/bin/python3 finds it in PREFIX/lib/python3.X/dist-packages.
python: install
	cd / && /usr/bin/python3 -c "import vekimage; print('vekimage for Python in', vekimage.__path__[0])"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# Two set-up commands: `make run` and `make test`. Everything else is a helper.
PREFIX ?= /usr/local
JOBS   ?= $(shell nproc)
BUILD      := build
BUILD_ASAN := build-asan
BUILD_TSAN := build-tsan
BUILD_FUZZ := build-fuzz
CMAKE_GEN  := -G Ninja

.PHONY: all deps build build-asan build-tsan test run install fuzz bench soak clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(BUILD_ASAN)/build.ninja:
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON

$(BUILD_TSAN)/build.ninja:
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TSAN=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)

build-tsan: deps $(BUILD_TSAN)/build.ninja
	cmake --build $(BUILD_TSAN) -j $(JOBS)

test: build build-asan build-tsan
	@bash scripts/run-tests $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN)

# Orvane beside twm and evilwm (installed here first); `make test` runs its smoke mode.
bench: build
	@bash scripts/install-bench-peers
	$(BUILD)/bin/orvane-bench --json $(BUILD)/bench.json

# Hostile clients for SECONDS seconds on the normal and ASan builds at once.
SECONDS ?= 1200
soak: build build-asan
	@bash scripts/run-soak $(SECONDS) $(BUILD) $(BUILD_ASAN)

run: build
	@bash scripts/run-orvane $(BUILD)/bin/Orvane

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DORV_SANITIZE=ON -DORV_FUZZ=ON -DORV_TESTS=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)

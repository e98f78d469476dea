# Velmaro: `make test` installs what is missing, configures, builds and runs every test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
# Development builds take the repository's test key for updates (they make no packages);
# a release build passes UPDATE_KEY=-DVELMARO_UPDATE_PUBLIC_KEY=/pfad/release.pem.
UPDATE_KEY ?= -DVELMARO_USE_TEST_UPDATE_KEY=ON
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test bench run demo format clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(UPDATE_KEY) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Starts the program with 500 generated sample declarations.
run: build
	$(BUILD)/tools/samplegen/velmaro-samplegen $(BUILD)/beispiel-500.vrq 500
	$(BUILD)/src/app/velmaro $(BUILD)/beispiel-500.vrq

# Starts the stand-in customs server and the program on a data folder that points at it;
# the server stops when the program is closed.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmaro velmaro-cli velmaro-demo-server
	BUILD=$(BUILD) bash scripts/demo.sh

bench: build
	$(BUILD)/bench/velmaro_bench

format: configure
	cmake --build $(BUILD) --target format

clean:
	rm -rf $(BUILD)

# Velmaro: `make test` installs what is missing, configures, builds and runs every test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
# Development builds take the repository's test key for updates (they make no packages);
# a release build passes UPDATE_KEY=-DVELMARO_UPDATE_PUBLIC_KEY=/pfad/release.pem.
UPDATE_KEY ?= -DVELMARO_USE_TEST_UPDATE_KEY=ON
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test bench run demo format clean \
	windows-deps windows windows-test windows-installer windows-installer-test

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
	rm -rf $(BUILD) $(WINBUILD)

# Windows: cross-built with MinGW-w64, tested under Wine. Qt and the other libraries are built
# once into a cache outside the clone (VELMARO_WINDOWS_DEPS overrides the place).
WINBUILD ?= build-windows
WINDOWS_DEPS ?= $(or $(VELMARO_WINDOWS_DEPS),$(HOME)/.cache/velmaro-windows)
WINDOWS_PREFIX := $(WINDOWS_DEPS)/prefix

windows-deps:
	VELMARO_WINDOWS_DEPS=$(WINDOWS_DEPS) bash scripts/build-windows-deps.sh all

# The Windows tests use the Linux build's stand-in server (it is built for Linux only).
windows: windows-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target velmaro-demo-server
	cmake -S . -B $(WINBUILD) -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake \
	  -DCMAKE_PREFIX_PATH=$(WINDOWS_PREFIX) \
	  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELMARO_WERROR=ON -DVELMARO_BUILD_BENCH=OFF \
	  $(UPDATE_KEY) \
	  -DVELMARO_LINUX_DEMO_SERVER=$(abspath $(BUILD))/tools/demo-server/velmaro-demo-server \
	  $(WINDOWS_CMAKE_FLAGS)
	cmake --build $(WINBUILD) -j $(JOBS)

# Every test program under Wine (offscreen), in the build's own Wine prefix.
windows-test: windows
	bash scripts/windows-test.sh $(WINBUILD)

# Velmaro-Setup-<version>.exe (NSIS) from the cross-build, its programs, uninstaller and the
# setup signed with SIGN_CERT and SIGN_KEY (PEM; SIGN_PASS: file with the key's password,
# SIGN_CA: root certificates to verify against, SIGN_TIMESTAMP: time-stamp server, UPDATER: an
# updater program to sign as well), and each signature verified.
SIGN_CERT ?=
SIGN_KEY ?=
SIGN_PASS ?=
SIGN_CA ?=
SIGN_TIMESTAMP ?=
UPDATER ?=
SIGN_ENV = VELMARO_SIGN_CERT=$(SIGN_CERT) VELMARO_SIGN_KEY=$(SIGN_KEY) \
	VELMARO_SIGN_PASS=$(SIGN_PASS) VELMARO_SIGN_CA=$(SIGN_CA) \
	VELMARO_SIGN_TIMESTAMP=$(SIGN_TIMESTAMP)
windows-installer: windows
	$(SIGN_ENV) VELMARO_UPDATER=$(UPDATER) bash scripts/windows-installer.sh $(WINBUILD)

# A setup made with the test key exists only for this test (see scripts/windows-installer.sh).
# It is signed with a throw-away test certificate made at run time, the test updater with it;
# the installed programs and uninstaller are verified again after the silent install.
windows-installer-test: windows
	$(SIGN_ENV) VELMARO_TEST_SETUP=1 VELMARO_UPDATER=$(or $(UPDATER),$(WINBUILD)/bin/test_updater.exe) \
	  bash scripts/windows-installer.sh $(WINBUILD)
	$(SIGN_ENV) VELMARO_LINUX_BUILD=$(BUILD) bash scripts/windows-installer-test.sh $(WINBUILD)

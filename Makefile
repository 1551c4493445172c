# A thin wrapper over CMake: the two set-up commands of the README and a few helpers.
BUILD      ?= build
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
# Windows: the toolkit-free part cross-built for 64-bit (tests under Wine) and 32-bit (built only),
# and the whole program for both (make windows); the download archives of both go to $(WIN_BUILD).
WIN_TEST_BUILD   ?= build-win-test
WIN32_TEST_BUILD ?= build-win32-test
WIN_BUILD        ?= build-win
WIN32_BUILD      ?= build-win32
CMAKE_GEN  := -G Ninja

.PHONY: deps configure stage run test package test-windows-core windows windows-package windows-smoke test-windows-window bench clean

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Builds the program and stages build/Brindlecast/ with everything it needs beside it.
stage: configure
	cmake --build $(BUILD) --target stage

# Starts the program in its staged folder, which is also its working directory.
run: stage
	cd $(BUILD)/Brindlecast && ./Brindlecast

# The Debian package, in $(BUILD)/ (brindlecast_<version>_<architecture>.deb).
package: configure
	cmake --build $(BUILD) --target Brindlecast package_files
	cd $(BUILD) && cpack -G DEB

# From scratch: the whole suite (GUI tests under Xvfb), then the toolkit-free tests once more
# under AddressSanitizer and UndefinedBehaviorSanitizer. Both builds treat warnings as errors.
test: deps
	rm -rf $(TEST_BUILD) $(ASAN_BUILD)
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLECAST_WERROR=ON
	cmake --build $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j2
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBRINDLECAST_GUI=OFF -DBRINDLECAST_SANITIZE=ON -DBRINDLECAST_WERROR=ON
	cmake --build $(ASAN_BUILD)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j2 -L unit
	$(MAKE) test-windows-core

# The toolkit-free libraries and their unit tests for Windows: 64-bit, run under wine64 (each
# build folder has its own Wine prefix); 32-bit, built only (this kernel runs no 32-bit programs).
# With the Linux test build's program there, also the Windows and the Linux program sharing one
# folder (label sync).
LINUX_PROGRAM = $(abspath $(TEST_BUILD))/app/Brindlecast
test-windows-core: deps
	rm -rf $(WIN_TEST_BUILD) $(WIN32_TEST_BUILD)
	cmake -S . -B $(WIN_TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLECAST_GUI=OFF \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
	      -DBRINDLECAST_LINUX_PROGRAM=$(if $(wildcard $(LINUX_PROGRAM)),$(LINUX_PROGRAM))
	cmake --build $(WIN_TEST_BUILD)
	ctest --test-dir $(WIN_TEST_BUILD) --output-on-failure -j2 -L 'unit|sync'
	cmake -S . -B $(WIN32_TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLECAST_GUI=OFF \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
	cmake --build $(WIN32_TEST_BUILD)

# One Windows program: $(call windows_program,ARCH,BUILD FOLDER). wxMSW for ARCH is cross-built
# once into ~/.cache/brindlecast/ (reused while its version and options stay), then the folder's
# Brindlecast/ is staged with Brindlecast.exe and its two files.
define windows_program
	prefix=$$(tools/build-wx-msw.sh $(1) $(2)/deps | tail -n1) && \
	cmake -S . -B $(2) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DBRINDLECAST_GUI=ON \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(1)-w64-mingw32.cmake -DCMAKE_FIND_ROOT_PATH="$$prefix" \
	      -DBRINDLECAST_ARCHIVE_DIR=$(abspath $(WIN_BUILD))
	cmake --build $(2) --target stage
endef

# Both Windows programs: 64-bit in $(WIN_BUILD)/Brindlecast/, 32-bit in $(WIN32_BUILD)/Brindlecast/.
windows: deps
	$(call windows_program,x86_64,$(WIN_BUILD))
	$(call windows_program,i686,$(WIN32_BUILD))

# The downloads: $(WIN_BUILD)/Brindlecast-<version>-win64.zip and -win32.zip.
windows-package: windows
	cmake --build $(WIN_BUILD) --target windows_archive
	cmake --build $(WIN32_BUILD) --target windows_archive

# Starts the staged 64-bit program under Wine and Xvfb and drives its window: BACKUP, RESTORE
# and the picker's drive node, checked on disk; closing it must write Brindlecast.ini. Then the
# 64-bit archive, unzipped into a fresh folder and Wine prefix, must start and show its window.
windows-smoke: windows-package
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" tools/windows-smoke-test.sh $(WIN_BUILD)/Brindlecast
	ctest --test-dir $(WIN_BUILD) --output-on-failure -R '^windows_archive_start$$'

# The Windows window from scratch, as `make test` would run it: both programs built in fresh
# build folders (wxMSW from ~/.cache/brindlecast when it is there, else cross-built from the
# listed sources), both archives written, the 64-bit program and archive driven under Wine and
# Xvfb. Kept apart from `make test` while its time on a fresh machine is weighed against CI's.
test-windows-window: deps
	rm -rf $(WIN_BUILD) $(WIN32_BUILD)
	$(MAKE) windows-smoke

# Builds the benchmarks and runs each; every one prints its figures, its last line the result.
bench: configure
	cmake --build $(BUILD) --target bench Brindlecast
	$(BUILD)/bench/copy/copy_bench
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" tools/run-startup-bench.sh $(BUILD)
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" $(BUILD)/bench/picker/picker_bench
	$(BUILD)/bench/store/store_bench
	$(BUILD)/bench/detect/detect_bench
	$(BUILD)/bench/catalogue/catalogue_bench

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(WIN_TEST_BUILD) $(WIN32_TEST_BUILD) $(WIN_BUILD) $(WIN32_BUILD)

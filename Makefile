# A thin wrapper over CMake: the two set-up commands of the README and a few helpers.
BUILD      ?= build
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
CMAKE_GEN  := -G Ninja

.PHONY: deps configure stage run test package bench clean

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

# Builds the benchmarks and runs each; every one prints its figures, its last line the result.
bench: configure
	cmake --build $(BUILD) --target bench Brindlecast
	$(BUILD)/bench/copy/copy_bench
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" tools/run-startup-bench.sh $(BUILD)
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" $(BUILD)/bench/picker/picker_bench
	$(BUILD)/bench/store/store_bench
	$(BUILD)/bench/detect/detect_bench

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD)

// The program's command line as a program of its own, without the window: the same entry the
// program takes when it has arguments, built as a windowed program with the program's manifest,
// so the command line's console and its redirected output are tested as users meet them.
#include <cstdlib>
#include <string>

#include "cli/CommandLineInterface.h"

int main(int argc, char** argv) {
    // The window lock the test holds or leaves free, never a real window's.
    const char* lock = std::getenv("BRINDLECAST_TEST_WINDOW_LOCK");
    return cli::Main(argc, argv, lock ? lock : "brindlecast-command-line-test-window");
}

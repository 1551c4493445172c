#pragma once
// Starts the toolkit the way the program needs it; the program, its GUI tests and its benchmarks
// all start it this way, so that what they measure is what the user gets.

// wxEntryStart with the program's settings; false when the toolkit cannot start (no display).
bool StartToolkit(int& argc, char** argv);

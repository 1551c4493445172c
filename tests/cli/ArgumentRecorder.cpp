// A program for the launch wrapper's tests on Windows: writes each argument after the first two,
// as UTF-8, one a line, into the file its first argument names, and ends with the status its
// second argument gives. It reads its arguments as the system hands them over (UTF-16), so what
// it records is exactly what reached it.
#include <filesystem>
#include <fstream>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 100;
    std::ofstream out(std::filesystem::path(argv[1]), std::ios::binary);
    for (int i = 3; i < argc; ++i) {
        const std::u8string utf8 = std::filesystem::path(argv[i]).u8string();
        out << std::string(utf8.begin(), utf8.end()) << '\n';
    }
    out.close();
    return out ? std::stoi(argv[2]) : 101;
}

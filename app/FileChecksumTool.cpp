// Build-time helper: fixes the checksums of the files shipped with the program into a header.
//   file_checksum OUT_HEADER NAME1 FILE1 [NAME2 FILE2 ...]
// writes one `inline constexpr std::uint32_t NAME = 0x........u;` line per pair. The header is
// rewritten only when its content changes, so unchanged files cause no rebuild.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/Crc32.h"

namespace {

bool IsIdentifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    content = all.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 2) % 2 != 0) {
        std::cerr << "usage: file_checksum OUT_HEADER NAME FILE [NAME FILE ...]\n";
        return 2;
    }
    const std::string outHeader = argv[1];

    std::string content =
        "// Generated at build time by file_checksum; do not edit.\n"
        "#pragma once\n"
        "#include <cstdint>\n"
        "\n";
    CCrc32 crc;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string file = argv[i + 1];
        if (!IsIdentifier(name)) {
            std::cerr << "file_checksum: not a C++ name: " << name << "\n";
            return 2;
        }
        // A missing file would silently fix the value 0 into the program: refuse instead.
        std::ifstream probe(file, std::ios::binary);
        if (!probe) {
            std::cerr << "file_checksum: cannot open " << file << "\n";
            return 1;
        }
        probe.close();
        char value[16];
        std::snprintf(value, sizeof value, "0x%08Xu", static_cast<unsigned>(crc.FileChecksum(file)));
        content += "inline constexpr std::uint32_t " + name + " = " + value + ";\n";
    }

    std::string existing;
    if (ReadWhole(outHeader, existing) && existing == content)
        return 0;

    std::ofstream out(outHeader, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
        std::cerr << "file_checksum: cannot write " << outHeader << "\n";
        return 1;
    }
    return 0;
}

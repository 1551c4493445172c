// Test helper: writes a changed copy of a shipped file that keeps the original's file checksum,
// as the help file of a new release has the checksum of that release's program. The copy is the
// original, an added line, and four bytes chosen so that the two checksums are equal.
//   same_checksum_copy ORIGINAL ADDED_LINE OUT
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/Crc32.h"

namespace {

std::uint32_t FileChecksumOf(CCrc32& crc, const std::string& bytes) {
    crc.Reset();
    crc.Update(bytes.data(), bytes.size());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const unsigned char trailer[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    crc.Update(trailer, sizeof trailer);
    return crc.GetValue();
}

std::string WithTail(const std::string& prefix, std::uint32_t tail) {
    std::string bytes = prefix;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((tail >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: same_checksum_copy ORIGINAL ADDED_LINE OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    CCrc32 crc;
    const std::uint32_t wanted = FileChecksumOf(crc, original);
    const std::string prefix = original + argv[2] + "\r\n";

    // The checksum is affine in the tail's bits over GF(2): solve for the tail bit by bit.
    const std::uint32_t base = FileChecksumOf(crc, WithTail(prefix, 0));
    std::uint32_t basis[32] = {}, combination[32] = {};
    for (int bit = 0; bit < 32; ++bit) {
        std::uint32_t value = FileChecksumOf(crc, WithTail(prefix, 1u << bit)) ^ base;
        std::uint32_t used = 1u << bit;
        for (int pivot = 31; pivot >= 0 && value; --pivot) {
            if (!((value >> pivot) & 1))
                continue;
            if (!basis[pivot]) {
                basis[pivot] = value;
                combination[pivot] = used;
                break;
            }
            value ^= basis[pivot];
            used ^= combination[pivot];
        }
    }
    std::uint32_t rest = wanted ^ base, tail = 0;
    for (int pivot = 31; pivot >= 0; --pivot) {
        if (!((rest >> pivot) & 1))
            continue;
        if (!basis[pivot]) {
            std::cerr << "no tail gives the checksum\n";
            return 1;
        }
        rest ^= basis[pivot];
        tail ^= combination[pivot];
    }
    const std::string copy = WithTail(prefix, tail);
    if (FileChecksumOf(crc, copy) != wanted) {
        std::cerr << "the copy's checksum does not match\n";
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << copy;
    return out.flush() ? 0 : 1;
}

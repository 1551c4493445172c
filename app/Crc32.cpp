/*
 * Computes a table-driven CRC-32, one byte per step, over memory or a whole file. The constructor
 * fills the table once; after that only the register changes, so one object can serve many files,
 * as FileChecksum resets it first. Callers feeding Update directly must call Reset between
 * messages.
 */
#include "app/Crc32.h"

#include <cstdio>
#include <memory>

#include "platform/FileStream.h"

namespace {

// Mirrors the lowest `bits` bits and drops the rest: Reflect(1, 8) is 0x80.
std::uint32_t Reflect(std::uint32_t value, int bits) {
    std::uint32_t reflected = 0;
    for (int i = 0; i < bits; ++i) {
        if (value & (1u << i))
            reflected |= 1u << (bits - 1 - i);
    }
    return reflected;
}

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;
constexpr std::size_t kBlockSize = 8192;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

CCrc32::CCrc32() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The polynomial is written high bit first while Update shifts right, so the index is
        // mirrored going in and the remainder coming out. Index 1 starts as 0x80000000.
        std::uint32_t r = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : (r << 1);
        m_Table[i] = Reflect(r, 32);
    }
    Reset();
}

void CCrc32::Reset() {
    m_Register = 0xFFFFFFFFu;
}

void CCrc32::Update(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        m_Register = (m_Register >> 8) ^ m_Table[(m_Register ^ p[i]) & 0xFFu];
}

std::uint32_t CCrc32::GetValue() const {
    // Leaves the register as it is, so Update may continue afterwards.
    return ~m_Register;
}

std::uint32_t CCrc32::FileChecksum(const std::string& fileName) {
    Reset();
    // Raw bytes: the checksum covers line ends as they are on disk.
    std::unique_ptr<std::FILE, FileCloser> file(platform::OpenFile(fileName, "rb"));
    if (!file)
        return 0;

    std::uint32_t length = 0;   // wraps at 2^32 like the stored length field
    auto block = std::make_unique<unsigned char[]>(kBlockSize);
    for (;;) {
        std::size_t got = std::fread(block.get(), 1, kBlockSize, file.get());
        if (got == 0)
            break;
        Update(block.get(), got);
        length += static_cast<std::uint32_t>(got);
    }
    file.reset();

    // Shifts fix the byte order on any host: length 300 (0x12C) gives 2C 01 00 00. An empty file
    // still feeds four zero bytes.
    const unsigned char lengthBytes[4] = {
        static_cast<unsigned char>(length & 0xFFu),
        static_cast<unsigned char>((length >> 8) & 0xFFu),
        static_cast<unsigned char>((length >> 16) & 0xFFu),
        static_cast<unsigned char>((length >> 24) & 0xFFu),
    };
    Update(lengthBytes, sizeof lengthBytes);
    return GetValue();
}

bool CCrc32::CheckFile(const std::string& fileName, std::uint32_t expected) {
    return FileChecksum(fileName) == expected;
}

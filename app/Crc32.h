#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The standard CRC-32 (zlib, PNG, IEEE 802.3), and the installation check's file checksum:
// the CRC-32 of the file's bytes followed by its length as 4 little-endian bytes.
class CCrc32 {
public:
    CCrc32();                                        // builds the table, then resets
    void Reset();                                    // register := 0xFFFFFFFF
    void Update(const void* bytes, std::size_t length);
    std::uint32_t GetValue() const;                  // complement of the register
    // True when the file checksum of `fileName` equals `expected`. A file that cannot be opened
    // has the value 0.
    bool CheckFile(const std::string& fileName, std::uint32_t expected);
    // The file checksum itself (0 when the file cannot be opened).
    std::uint32_t FileChecksum(const std::string& fileName);

private:
    std::uint32_t m_Table[256];
    std::uint32_t m_Register;
};

/*
 * Checks CRC-32 values against known ones, first for bytes in memory, then for files, and at the
 * end for the separate tool that writes file checksums into a header. The memory tests feed bytes
 * with Update and read GetValue; the file tests write into a temporary folder and go through
 * FileChecksum and CheckFile. A file's checksum covers its length as well, so "abc" has one value
 * as bytes and another as a file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Crc32.h"
#include "tests/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct CrcCase {
    const char* label;
    std::string bytes;
    std::uint32_t crc;   // the plain CRC-32 of the bytes
};

// Four zero bytes give 0x2144DF1C, which is also the checksum of an empty file: no content, then
// the length 0 in four bytes.
std::vector<CrcCase> StandardVectors() {
    return {
        {"empty", "", 0x00000000u},
        {"a", "a", 0xE8B7BE43u},
        {"abc", "abc", 0x352441C2u},
        {"check string", "123456789", 0xCBF43926u},
        {"fox", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"four zero bytes", std::string(4, '\0'), 0x2144DF1Cu},
    };
}

} // namespace

TEST(Crc32, ComputesTheStandardCrc32) {
    CCrc32 crc;
    for (const auto& c : StandardVectors()) {
        crc.Reset();
        crc.Update(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(crc.GetValue(), c.crc) << c.label;
    }
}

TEST(Crc32, UpdateInPiecesEqualsUpdateAtOnce) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    CCrc32 crc;
    // The split runs from 0 to 43, the whole length, so an empty first piece and an empty second
    // piece are covered too.
    for (std::size_t split = 0; split <= text.size(); ++split) {
        crc.Reset();
        crc.Update(text.data(), split);
        crc.Update(text.data() + split, text.size() - split);
        EXPECT_EQ(crc.GetValue(), 0x414FA339u) << "split at " << split;
    }
}

TEST(Crc32, GetValueLeavesTheRegisterAlone) {
    CCrc32 crc;
    crc.Update("ab", 2);
    EXPECT_EQ(crc.GetValue(), crc.GetValue());
    // The value is that of "abc" only if the two reads above left the register as it was after
    // "ab".
    crc.Update("c", 1);
    EXPECT_EQ(crc.GetValue(), 0x352441C2u);
}

TEST(Crc32, FileChecksumIsCrcOfBytesThenLittleEndianLength) {
    TempDir dir;
    struct FileCase {
        const char* label;
        std::string bytes;
    };
    // 8192 is the read block; the cases straddle it. CR LF must stay as it is on disk.
    std::string block(8192, 'x');
    std::vector<FileCase> cases = {
        {"empty", ""},
        {"abc", "abc"},
        {"line ends", "a\r\nb\nc\r"},
        {"NUL bytes", std::string("\0\0\xff", 3)},
        {"one block", block},
        {"block plus one", block + "y"},
        {"three blocks minus one", std::string(3 * 8192 - 1, '\x7f')},
    };
    // One object serves all the cases, so anything left over from the file before would spoil the
    // next value.
    CCrc32 crc;
    for (const auto& c : cases) {
        auto file = dir / "f.bin";
        WriteFile(file, c.bytes);

        CCrc32 expected;
        expected.Update(c.bytes.data(), c.bytes.size());
        std::uint32_t length = static_cast<std::uint32_t>(c.bytes.size());
        // Lowest byte first: a length of 8193 is 0x2001 and is fed as 01 20 00 00.
        const unsigned char le[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 24)};
        expected.Update(le, 4);

        EXPECT_EQ(crc.FileChecksum(file.string()), expected.GetValue()) << c.label;
        EXPECT_TRUE(crc.CheckFile(file.string(), expected.GetValue())) << c.label;
        // Flipping the lowest bit gives a value that is certain to differ from the right one.
        EXPECT_FALSE(crc.CheckFile(file.string(), expected.GetValue() ^ 1u)) << c.label;
    }
}

TEST(Crc32, KnownFileChecksums) {
    TempDir dir;
    CCrc32 crc;
    WriteFile(dir / "empty", "");
    WriteFile(dir / "abc", "abc");
    EXPECT_EQ(crc.FileChecksum((dir / "empty").string()), 0x2144DF1Cu);
    EXPECT_EQ(crc.FileChecksum((dir / "abc").string()), 0x39B6940Du);
    // This is the CRC of "abc" followed by 03 00 00 00.
    EXPECT_TRUE(crc.CheckFile((dir / "abc").string(), 0x39B6940Du));
}

TEST(Crc32, EachCheckStartsFromAFreshRegister) {
    TempDir dir;
    WriteFile(dir / "abc", "abc");
    CCrc32 crc;
    // These bytes must not count in the check that follows, and the first check must leave nothing
    // behind for the second.
    crc.Update("garbage", 7);
    EXPECT_TRUE(crc.CheckFile((dir / "abc").string(), 0x39B6940Du));
    EXPECT_TRUE(crc.CheckFile((dir / "abc").string(), 0x39B6940Du));
}

TEST(Crc32, UnopenableFileHasTheValueZero) {
    TempDir dir;
    CCrc32 crc;
    const std::string missing = (dir / "missing.txt").string();
    // Zero keeps a file that cannot be opened apart from an empty one, whose checksum is
    // 0x2144DF1C.
    EXPECT_EQ(crc.FileChecksum(missing), 0u);
    EXPECT_TRUE(crc.CheckFile(missing, 0u));
    EXPECT_FALSE(crc.CheckFile(missing, 0x2144DF1Cu));
}

TEST(Crc32, NameWithoutFolderIsFoundInTheWorkingDirectory) {
    TempDir dir;
    WriteFile(dir / "Brindlecast_HELP.txt", "abc");
    // Declared after dir, so it ends before the temporary folder does.
    testing_support::ScopedWorkingDirectory cwd(dir.path());
    CCrc32 crc;
    EXPECT_TRUE(crc.CheckFile("Brindlecast_HELP.txt", 0x39B6940Du));
}

// The build-time tool that fixes expected checksums into a header.
class FileChecksumTool : public ::testing::Test {
protected:
    // Gives back the raw status of std::system, so callers compare it with 0 and nothing else.
    int Run(const std::string& arguments) {
#ifdef _WIN32
        // cmd /c drops the first and the last quote of a line that starts with one: one more pair
        // around the whole line keeps the tool's own quotes.
        std::string command = std::string("\"\"") + FILE_CHECKSUM_TOOL + "\" " + arguments + " 2>NUL\"";
#else
        std::string command = std::string("\"") + FILE_CHECKSUM_TOOL + "\" " + arguments + " 2>/dev/null";
#endif
        int status = std::system(command.c_str());
        return status;
    }
    TempDir dir;
};

TEST_F(FileChecksumTool, WritesOneConstantPerFile) {
    WriteFile(dir / "help.txt", "abc");
    WriteFile(dir / "icon.ico", "");
    auto header = dir / "Checksums.h";
    // The header comes first, then pairs of a constant's name and the file it is computed from.
    ASSERT_EQ(Run(header.string() + " kHelpChecksum " + (dir / "help.txt").string() + " kIconChecksum " +
                  (dir / "icon.ico").string()),
              0);
    std::string text = ReadFile(header);
    EXPECT_NE(text.find("#include <cstdint>\n"), std::string::npos);
    EXPECT_NE(text.find("inline constexpr std::uint32_t kHelpChecksum = 0x39B6940Du;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("inline constexpr std::uint32_t kIconChecksum = 0x2144DF1Cu;\n"), std::string::npos) << text;
}

TEST_F(FileChecksumTool, LeavesAnUnchangedHeaderAlone) {
    WriteFile(dir / "help.txt", "abc");
    auto header = dir / "Checksums.h";
    const std::string args = header.string() + " kHelpChecksum " + (dir / "help.txt").string();
    ASSERT_EQ(Run(args), 0);
    // A day back is far more than the coarseness of file times, so a rewritten header cannot pass
    // for an untouched one.
    std::filesystem::last_write_time(header, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    // Read back: file systems keep times more coarsely than the clock gives them.
    const auto old = std::filesystem::last_write_time(header);

    ASSERT_EQ(Run(args), 0);
    EXPECT_EQ(std::filesystem::last_write_time(header), old);

    // One more byte changes the checksum, so now the header has to be written and the old value
    // has to go.
    WriteFile(dir / "help.txt", "abcd");
    ASSERT_EQ(Run(args), 0);
    EXPECT_NE(std::filesystem::last_write_time(header), old);
    EXPECT_EQ(ReadFile(header).find("0x39B6940Du"), std::string::npos);
}

TEST_F(FileChecksumTool, RefusesMissingFilesAndBadArguments) {
    auto header = dir / "Checksums.h";
    EXPECT_NE(Run(header.string() + " kHelp " + (dir / "missing.txt").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(header));
    WriteFile(dir / "a.txt", "a");
    // A name that starts with a digit is no C++ identifier, so the header could not compile.
    EXPECT_NE(Run(header.string() + " 1bad " + (dir / "a.txt").string()), 0);
    EXPECT_NE(Run(header.string() + " kOnlyName"), 0);
    // The refusals above must come before the header is created, or a build would find a half-made
    // one.
    EXPECT_FALSE(std::filesystem::exists(header));
}

#include "operations/SaveManifest.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileIdentity.h"
#include "platform/Utf8.h"

namespace operations {
namespace {

namespace fs = std::filesystem;
using platform::PathFromUtf8;
using platform::Utf8FromPath;

constexpr const char* kHeader = "Brindlecast save folder manifest 1";

class Sha256 {
public:
    void Add(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            m_Block[m_Used++] = data[i];
            if (m_Used == 64) {
                Compress();
                m_Used = 0;
            }
        }
        m_Length += size;
    }
    std::string Hex() {
        const std::uint64_t bits = m_Length * 8;
        const unsigned char one = 0x80, zero = 0;
        Add(&one, 1);
        while (m_Used != 56)
            Add(&zero, 1);
        for (int i = 7; i >= 0; --i) {
            const unsigned char byte = static_cast<unsigned char>(bits >> (i * 8));
            Add(&byte, 1);
        }
        std::string hex;
        char part[9];
        for (std::uint32_t word : m_State) {
            std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(word));
            hex += part;
        }
        return hex;
    }

private:
    static std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Compress() {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{m_Block[i * 4]} << 24) | (std::uint32_t{m_Block[i * 4 + 1]} << 16) |
                   (std::uint32_t{m_Block[i * 4 + 2]} << 8) | std::uint32_t{m_Block[i * 4 + 3]};
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::array<std::uint32_t, 8> v = m_State;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
            const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + choose + k[i] + w[i];
            const std::uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
            const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (int i = 0; i < 8; ++i)
            m_State[i] += v[i];
    }

    std::array<std::uint32_t, 8> m_State{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> m_Block{};
    std::size_t m_Used = 0;
    std::uint64_t m_Length = 0;
};

std::optional<std::string> HashOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    Sha256 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.Add(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof())
        return std::nullopt;
    return sha.Hex();
}

std::string IdentityText(const std::string& path) {
    const auto identity = platform::IdentityOf(path);
    return identity ? std::to_string(identity->volume) + ":" + std::to_string(identity->index) : std::string();
}

// Names and link targets may hold any byte but the separator; the few that would break a line
// are written as %XX.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Walk(const fs::path& folder, const std::string& prefix, const Manifest* known, Manifest& manifest) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        return false;
    for (const fs::path& path : entries) {
        const std::string name = prefix + Utf8FromPath(path.filename());
        const fs::file_status status = fs::symlink_status(path, error);
        if (error)
            return false;
        ManifestEntry entry;
        entry.mode = static_cast<unsigned>(status.permissions()) & 07777u;
        if (fs::is_symlink(status)) {
            entry.kind = 'l';
            entry.mode = 0;
            entry.hash = Utf8FromPath(fs::read_symlink(path, error));
        } else if (fs::is_directory(status)) {
            entry.kind = 'd';
            entry.identity = IdentityText(Utf8FromPath(path));
            if (!Walk(path, name + "/", known, manifest))
                return false;
        } else if (fs::is_regular_file(status)) {
            entry.size = fs::file_size(path, error);
            entry.time = static_cast<std::int64_t>(fs::last_write_time(path, error).time_since_epoch().count());
            entry.identity = IdentityText(Utf8FromPath(path));
            if (known) {
                const auto it = known->entries.find(name);
                if (it != known->entries.end() && it->second.kind == 'f' && it->second.size == entry.size &&
                    it->second.time == entry.time && it->second.mode == entry.mode &&
                    it->second.identity == entry.identity && !entry.identity.empty())
                    entry.hash = it->second.hash;
            }
            if (entry.hash.empty()) {
                const auto hash = HashOfFile(path);
                if (!hash)
                    return false;
                entry.hash = *hash;
            }
        } else {
            continue;   // pipes, sockets, devices: nothing a copy keeps
        }
        if (error)
            return false;
        manifest.entries[name] = entry;
    }
    return true;
}

} // namespace

std::string Sha256Hex(const std::string& bytes) {
    Sha256 sha;
    sha.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return sha.Hex();
}

std::optional<Manifest> ManifestOf(const std::string& folder, const Manifest* known) {
    Manifest manifest;
    manifest.folder = IdentityText(folder);
    if (manifest.folder.empty() || !Walk(PathFromUtf8(folder), "", known, manifest))
        return std::nullopt;
    return manifest;
}

std::optional<Manifest> ReadManifest(const std::string& file, const std::string& folder) {
    std::ifstream in(PathFromUtf8(file), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kHeader || !std::getline(in, line) || line.rfind("Folder=", 0) != 0)
        return std::nullopt;
    Manifest manifest;
    manifest.folder = line.substr(7);
    if (manifest.folder.empty() || manifest.folder != IdentityText(folder))
        return std::nullopt;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == "End") {
            ended = true;
            break;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 7 || fields[0].size() != 1)
            return std::nullopt;
        ManifestEntry entry;
        try {
            entry.kind = fields[0][0];
            entry.size = std::stoull(fields[1]);
            entry.time = std::stoll(fields[2]);
            entry.mode = static_cast<unsigned>(std::stoul(fields[3], nullptr, 8));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        entry.identity = fields[4];
        entry.hash = Unescaped(fields[5]);
        manifest.entries[Unescaped(fields[6])] = entry;
    }
    // A manifest cut short is no manifest.
    if (!ended)
        return std::nullopt;
    return manifest;
}

bool WriteManifest(const std::string& file, const Manifest& manifest) {
    std::ostringstream out;
    out << kHeader << '\n' << "Folder=" << manifest.folder << '\n';
    for (const auto& [name, e] : manifest.entries) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", e.mode);
        out << e.kind << '\t' << e.size << '\t' << e.time << '\t' << mode << '\t' << e.identity << '\t'
            << Escaped(e.hash) << '\t' << Escaped(name) << '\n';
    }
    out << "End\n";
    std::error_code error;
    fs::create_directories(PathFromUtf8(file).parent_path(), error);
    return platform::WriteFileAtomically(file, out.str()) == platform::AtomicWriteResult::Written;
}

bool CopyChangesNothing(const Manifest& source, const Manifest& target) {
    return std::all_of(source.entries.begin(), source.entries.end(), [&](const auto& pair) {
        const auto it = target.entries.find(pair.first);
        if (it == target.entries.end() || it->second.kind != pair.second.kind)
            return false;
        const ManifestEntry& a = pair.second;
        const ManifestEntry& b = it->second;
        if (a.kind == 'd')
            return true;
        if (a.kind == 'l')
            return a.hash == b.hash;
        return a.size == b.size && a.time == b.time && a.mode == b.mode && a.hash == b.hash;
    });
}

} // namespace operations

/*
 * Walks a folder into a sorted map of its entries, stores that map as tab-separated text and reads
 * it back, and compares two such maps. ManifestOf starts the walk, which takes a hash from an
 * earlier manifest where it can and otherwise gets it from Sha256OfFile. WriteManifest and
 * ReadManifest must agree on the header, the field order, the octal mode and the percent escapes.
 * A failure along the way gives no manifest rather than a partial one, so a caller never compares
 * against half a folder.
 */
#include "operations/SaveManifest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileIdentity.h"
#include "platform/Sha256.h"
#include "platform/Utf8.h"

namespace operations {
namespace {

namespace fs = std::filesystem;
using platform::PathFromUtf8;
using platform::Utf8FromPath;

// ReadManifest compares this line exactly, so a change to the text makes it refuse manifests
// already on disk.
constexpr const char* kHeader = "Brindlecast save folder manifest 1";

// Volume 5 and index 12 give "5:12". Empty means the identity could not be had, and the callers
// here never take an empty one as a match.
std::string IdentityText(const std::string& path) {
    const auto identity = platform::IdentityOf(path);
    return identity ? std::to_string(identity->volume) + ":" + std::to_string(identity->index) : std::string();
}

bool Walk(const fs::path& folder, const std::string& prefix, const Manifest* known, Manifest& manifest) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // A listing that breaks off also ends the loop above, so only this check tells it from a
    // complete one.
    if (error)
        return false;
    for (const fs::path& path : entries) {
        const std::string name = prefix + Utf8FromPath(path.filename());
        // The status of the link itself: a link to a folder is recorded as a link and not walked
        // into, so links cannot make the recursion endless.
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
            // The prefix grows with the depth: file "b" in folder "a" is entered as "a/b".
            if (!Walk(path, name + "/", known, manifest))
                return false;
        } else if (fs::is_regular_file(status)) {
            entry.size = fs::file_size(path, error);
            entry.time = static_cast<std::int64_t>(fs::last_write_time(path, error).time_since_epoch().count());
            entry.identity = IdentityText(Utf8FromPath(path));
            // The old hash is taken only if kind, size, time, mode and identity all agree. If one
            // differs, the hash stays empty and the bytes are read below.
            if (known) {
                const auto it = known->entries.find(name);
                if (it != known->entries.end() && it->second.kind == 'f' && it->second.size == entry.size &&
                    it->second.time == entry.time && it->second.mode == entry.mode &&
                    it->second.identity == entry.identity && !entry.identity.empty())
                    entry.hash = it->second.hash;
            }
            if (entry.hash.empty()) {
                const auto hash = Sha256OfFile(path);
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
    platform::Sha256 sha;
    sha.Add(bytes.data(), bytes.size());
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
    // "Folder=" is seven characters long; the rest is the identity, which must match the folder
    // now at that path.
    manifest.folder = line.substr(7);
    if (manifest.folder.empty() || manifest.folder != IdentityText(folder))
        return std::nullopt;
    bool ended = false;
    while (std::getline(in, line)) {
        // An entry line has tabs in it, so it cannot be mistaken for this end mark.
        if (line == "End") {
            ended = true;
            break;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Empty fields are kept, since a folder has no hash and a link no identity: "l", 0, 0, 0,
        // "", target, name still makes seven.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 7 || fields[0].size() != 1)
            return std::nullopt;
        ManifestEntry entry;
        // The number conversions throw on text that is no number or is out of range; either
        // refuses the whole manifest.
        try {
            entry.kind = fields[0][0];
            entry.size = std::stoull(fields[1]);
            entry.time = std::stoll(fields[2]);
            entry.mode = static_cast<unsigned>(std::stoul(fields[3], nullptr, 8));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        entry.identity = fields[4];
        const auto hash = PercentUnescaped(fields[5]);
        const auto name = PercentUnescaped(fields[6]);
        if (!hash || !name)
            return std::nullopt;
        entry.hash = *hash;
        manifest.entries[*name] = entry;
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
            << PercentEscaped(e.hash) << '\t' << PercentEscaped(name) << '\n';
    }
    out << "End\n";
    std::error_code error;
    // An error here is not reported by itself; the result is that of the write below.
    fs::create_directories(PathFromUtf8(file).parent_path(), error);
    return platform::WriteFileAtomically(file, out.str()) == platform::AtomicWriteResult::Written;
}

// Walks only the source, so entries found only in the target do not count, and an empty source
// gives true. Identity is left out because a copy is a different file on the disk from its
// original.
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

std::optional<std::string> Sha256OfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    platform::Sha256 sha;
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and sets the end flag, and gcount still tells how many
    // bytes arrived: 70,000 bytes come as 65,536 and then 4,464. A loop ended by anything but the
    // end of the file gives no hash.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof())
        return std::nullopt;
    return sha.Hex();
}

std::string PercentEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The percent sign is escaped too, or a name that really contains "%09" would come back
        // with a tab; it is written as "%2509".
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

std::optional<std::string> PercentUnescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the sign: in "%4" the index 0 + 2 reaches the size 2, so it
        // is refused before anything past the end is read.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Skips the two digits; the loop's own step moves past the last of the three characters.
        i += 2;
    }
    return out;
}

} // namespace operations

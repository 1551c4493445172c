/*
 * Picks the mount points worth showing as volumes out of the text of a mountinfo table.
 * VolumeRootsFromMountInfo goes through it line by line, splits each line into fields, decodes the
 * mount point and lets ShownAsVolume decide by file system type and place. It works on the text
 * alone and keeps no state between calls.
 */
#include "platform/Mounts.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// File systems that hold no user files: kernel interfaces, memory file systems, helpers.
constexpr std::array<std::string_view, 33> kPseudoFileSystems{
    "autofs",    "binfmt_misc", "bpf",      "cgroup",    "cgroup2",   "configfs",  "debugfs",
    "devpts",    "devtmpfs",    "efivarfs", "fusectl",   "hugetlbfs", "mqueue",    "nsfs",
    "proc",      "pstore",      "ramfs",    "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",
    "tmpfs",     "tracefs",     "squashfs", "overlay",   "nfsd",      "fuse.gvfsd-fuse",
    "fuse.portal", "fuse.lxcfs", "fuse.snapfuse", "devfs", "aufs", "zram"};

// Folders whose mounts belong to the system, not to the user.
constexpr std::array<std::string_view, 16> kSystemAreas{
    "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/proc",
    "/run", "/sbin", "/snap", "/sys", "/tmp", "/usr", "/var", "/libx32"};

// Removable media mount below these, even inside a system area.
constexpr std::array<std::string_view, 2> kMediaAreas{"/run/media", "/media"};

// The character after the prefix must be a slash: "/usr/share" is below "/usr", "/usrdata" is not.
bool IsSameOrBelow(std::string_view path, std::string_view folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit of at most 3 keeps the value within one byte (\377 is 255). "\040"
            // gives 4 * 8 = 32, a space. Anything else is copied as it stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The fields are views into the line, so its text must outlive them. Repeated spaces give no empty
// fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > pos)
            fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

bool ShownAsVolume(const std::string& mountPoint, std::string_view fileSystem) {
    if (mountPoint.empty() || mountPoint.front() != '/' || mountPoint == "/")
        return false;
    if (std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), fileSystem) !=
        kPseudoFileSystems.end())
        return false;
    // Media areas must be tested before system areas, or "/run/media/user/disk" would be lost to
    // "/run". The bare "/run/media" falls through and is refused there.
    for (std::string_view media : kMediaAreas)
        if (IsSameOrBelow(mountPoint, media) && mountPoint != media)
            return true;
    for (std::string_view area : kSystemAreas)
        if (IsSameOrBelow(mountPoint, area))
            return false;
    return true;
}

} // namespace

std::vector<std::string> VolumeRootsFromMountInfo(std::string_view mountinfo) {
    // "/" is put in beforehand because ShownAsVolume refuses it; this keeps it first and listed
    // once, even for an empty table.
    std::vector<std::string> roots{"/"};
    size_t pos = 0;
    while (pos < mountinfo.size()) {
        size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos)
            end = mountinfo.size();
        const std::vector<std::string_view> fields = SplitFields(mountinfo.substr(pos, end - pos));
        pos = end + 1;

        // id parent major:minor root mount-point options [optional...] - fstype source super
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // Six fixed fields precede any optional ones, so the separator's index is at least 6. In
        // "36 35 8:1 / /data rw - ext4 /dev/sdb1 rw" it is 6, with "/data" at index 4 and "ext4"
        // right after it.
        if (fields.size() < 5 || separator == fields.end() || separator - fields.begin() < 6 ||
            separator + 1 == fields.end())
            continue;
        // Decoded only after splitting, since a decoded space would break the field in two.
        const std::string mountPoint = Unescape(fields[4]);
        const std::string_view fileSystem = *(separator + 1);
        if (!ShownAsVolume(mountPoint, fileSystem))
            continue;
        if (std::find(roots.begin(), roots.end(), mountPoint) == roots.end())
            roots.push_back(mountPoint);
    }
    return roots;
}

} // namespace platform

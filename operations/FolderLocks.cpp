/*
 * Makes lock names out of folder paths and takes them as one group. A path is first reduced to its
 * identity text, then hashed, and the hash goes into a "copy:" name for the folder itself or an
 * "under:" name for a marker on a folder above. FolderLocks runs three passes in a fixed order:
 * own locks, markers above, then a look for others. The names must be built alike in every
 * process, since equal names are all that makes two processes meet.
 */
#include "operations/FolderLocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/Utf8.h"

namespace operations {
namespace {

namespace fs = std::filesystem;

// Lexical differences and links are resolved as far as the path exists; if that fails, the text as
// given is used.
std::string Identity(const std::string& folder) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(fs::absolute(platform::PathFromUtf8(folder), error), error);
    const std::u8string generic = path.generic_u8string();
    std::string text = error ? folder : std::string(generic.begin(), generic.end());
    // The size check keeps "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // Folds only the letters A to Z, and only where the host's path rules ignore case; other
    // characters stay as they are.
    if (platform::HostPathStyle().ignoreCase)
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// FNV-1a: a short fixed-size name for a path of any length.
std::uint64_t Hash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Read as unsigned so that bytes above 127, as in UTF-8 names, are not sign-extended and give
    // the same hash whatever the sign of char.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A bare "save.dat" has no parent in its text, so "." stands for the current folder and Identity
// can make it absolute.
std::string Parent(const std::string& file) {
    const fs::path parent = platform::PathFromUtf8(file).parent_path();
    return parent.empty() ? std::string(".") : platform::Utf8FromPath(parent);
}

} // namespace

std::string FolderIdentity(const std::string& folder) {
    return Identity(folder);
}

std::string Fingerprint(const std::string& text) {
    char hex[20];
    // The padding keeps leading zeros, so the length is fixed: 16 digits and the terminator fit
    // into the 20 bytes.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Hash(text)));
    return hex;
}

std::string FolderLockName(const std::string& folder) {
    return "copy:" + Fingerprint(Identity(folder));
}

std::vector<std::string> FoldersOf(const CommandLine& command) {
    const auto& operands = command.operands;
    std::vector<std::string> folders;
    switch (command.op) {
    case CommandOp::XCopy:
    case CommandOp::RemoveTree:
    case CommandOp::Move:
        folders = operands;
        break;
    case CommandOp::CopyFile:
    case CommandOp::CopyNoReplace:
        // With another number of operands no folder is named, and so none is locked.
        if (operands.size() == 2) {
            folders.push_back(Parent(operands[0]));
            // The target may be an existing folder to copy into or the name of the new file; in
            // the second case its parent is what gets written to.
            folders.push_back(platform::IsDirectory(operands[1]) ? operands[1] : Parent(operands[1]));
        }
        break;
    // These give an empty list, for which FolderLocks takes nothing and reports Held().
    case CommandOp::SetReadOnly:
    case CommandOp::InstallLauncher:
        break;
    }
    return folders;
}

// "/home/ann/saves" gives "/home/ann", "/home" and "/"; "c:/games" gives "c:/". The root is its
// own parent once the slash is put back, and that ends the loop.
std::vector<std::string> FoldersAbove(const std::string& identity) {
    std::vector<std::string> above;
    std::string folder = identity;
    for (;;) {
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            break;
        std::string parent = folder.substr(0, slash);
        if (parent.empty() || parent.back() == ':')
            parent += '/';   // "/" and "c:/" are roots
        if (parent == folder)
            break;
        above.push_back(parent);
        folder = std::move(parent);
    }
    return above;
}

namespace {

// Enough slots for every copy that can run at once under one folder, "/" included.
constexpr int kMarkerSlots = 48;

// The prefix differs from "copy:", so marking a folder as having work below it does not lock the
// folder itself.
std::string MarkerName(const std::string& identity, int slot) {
    return "under:" + Fingerprint(identity) + ":" + std::to_string(slot);
}

// Whether another holder has the lock: taken for a moment and let go at once.
bool TakenByAnother(const std::string& name) {
    // The lock is a temporary, released when this statement ends.
    return CInstanceLock(name).AlreadyExists();
}

} // namespace

FolderLocks::FolderLocks(const std::vector<std::string>& folders) {
    // One copy may name a folder twice, or one inside another: its own locks never count as
    // another's.
    std::vector<std::pair<std::string, std::string>> own;   // identity, the folder as given
    for (const std::string& folder : folders) {
        std::string identity = Identity(folder);
        // "/a" and "/a/" share one identity and are kept once; a second try for the same name
        // would look like another holder.
        if (std::none_of(own.begin(), own.end(), [&](const auto& o) { return o.first == identity; }))
            own.emplace_back(std::move(identity), folder);
    }
    auto isOwn = [&](const std::string& identity) {
        return std::any_of(own.begin(), own.end(), [&](const auto& o) { return o.first == identity; });
    };
    // Clearing the list releases what was taken so far, and the folder's name makes Held() false.
    auto busy = [&](const std::string& folder) {
        m_BusyFolder = folder;
        m_Locks.clear();
    };

    for (const auto& [identity, folder] : own) {
        auto lock = std::make_unique<CInstanceLock>("copy:" + Fingerprint(identity));
        if (lock->AlreadyExists()) {
            busy(folder);
            return;
        }
        m_Locks.push_back(std::move(lock));
    }
    std::vector<std::string> marked;
    for (const auto& [identity, folder] : own) {
        for (const std::string& above : FoldersAbove(identity)) {
            // Siblings need one marker: for "/a/x" and "/a/y", "/a" is marked once. A folder of
            // our own is not marked, or the last pass would find that marker and take it for
            // another copy's.
            if (isOwn(above) || std::find(marked.begin(), marked.end(), above) != marked.end())
                continue;
            std::unique_ptr<CInstanceLock> marker;
            // Takes the first free slot: if another copy working in "/a/z" has slot 0 of "/a",
            // this one gets slot 1. When all are taken, the folder counts as busy.
            for (int slot = 0; slot < kMarkerSlots && !marker; ++slot) {
                auto candidate = std::make_unique<CInstanceLock>(MarkerName(above, slot));
                if (!candidate->AlreadyExists())
                    marker = std::move(candidate);
            }
            if (!marker) {
                busy(folder);
                return;
            }
            marked.push_back(above);
            m_Locks.push_back(std::move(marker));
        }
    }
    // This must stay after both taking passes; looking earlier would let two overlapping copies
    // each miss the other.
    for (const auto& [identity, folder] : own) {
        for (const std::string& above : FoldersAbove(identity)) {
            if (!isOwn(above) && TakenByAnother("copy:" + Fingerprint(above))) {
                busy(above);
                return;
            }
        }
        for (int slot = 0; slot < kMarkerSlots; ++slot) {
            // All slots are tried, because a holder may sit in a high slot after those in lower
            // ones have finished.
            if (TakenByAnother(MarkerName(identity, slot))) {
                busy(folder);
                return;
            }
        }
    }
}

std::string BusyFolderMessage(const std::string& folder) {
    return "Another copy of Brindlecast is copying into or out of \"" + folder +
           "\" right now. Nothing was copied. Try again when it has finished.";
}

} // namespace operations

#include "operations/FolderLocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/PathRules.h"

namespace operations {
namespace {

namespace fs = std::filesystem;

std::string Identity(const std::string& folder) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(fs::path(folder), error), error);
    std::string text = error ? folder : path.generic_string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (platform::HostPathStyle().ignoreCase)
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// FNV-1a: a short fixed-size name for a path of any length.
std::uint64_t Hash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Parent(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

} // namespace

std::string FolderIdentity(const std::string& folder) {
    return Identity(folder);
}

std::string Fingerprint(const std::string& text) {
    char hex[20];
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
        if (operands.size() == 2) {
            folders.push_back(Parent(operands[0]));
            folders.push_back(platform::IsDirectory(operands[1]) ? operands[1] : Parent(operands[1]));
        }
        break;
    case CommandOp::SetReadOnly:
    case CommandOp::InstallLauncher:
        break;
    }
    return folders;
}

FolderLocks::FolderLocks(const std::vector<std::string>& folders) {
    std::vector<std::string> taken;
    for (const std::string& folder : folders) {
        const std::string name = FolderLockName(folder);
        // One copy may name a folder twice; its own lock must not count as another's.
        if (std::find(taken.begin(), taken.end(), name) != taken.end())
            continue;
        auto lock = std::make_unique<CInstanceLock>(name);
        if (lock->AlreadyExists()) {
            m_BusyFolder = folder;
            m_Locks.clear();
            return;
        }
        taken.push_back(name);
        m_Locks.push_back(std::move(lock));
    }
}

std::string BusyFolderMessage(const std::string& folder) {
    return "Another copy of Brindlecast is copying into or out of \"" + folder +
           "\" right now. Nothing was copied. Try again when it has finished.";
}

} // namespace operations

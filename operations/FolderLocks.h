#pragma once
// Locks between copies of the program: one per folder a copy reads from or writes into, held
// while the copy runs, so two copies never copy into the same folders, or into folders one of
// which holds the other, at the same time. Each is a machine-wide named lock, like the window's
// single-copy lock, and goes away with the process that holds it, so a copy that crashed never
// leaves a folder locked.
//
// Folders that hold one another: beside the lock of each of its folders, a copy takes a marker
// under every folder above them (one of a few numbered slots per folder, so copies side by side
// share it). Then it looks for a copy working on a folder above its own (that folder's lock is
// taken) and for one working below (a marker under its own folder is taken). Each copy takes its
// own locks before it looks, so of two that overlap, whichever looks last sees the other.
#include <memory>
#include <string>
#include <vector>

#include "commands/CommandLine.h"
#include "platform/InstanceLock.h"

namespace operations {

// A folder as the file system knows it: absolute, through every link that exists so far (the
// part that does not exist yet as written), without a trailing separator, on Windows in one
// letter case. Two spellings of one folder give the same text.
std::string FolderIdentity(const std::string& folder);
// A short fixed-size fingerprint of a text (FNV-1a), as 16 hex digits.
std::string Fingerprint(const std::string& text);

// The lock name of a folder: the same for every spelling of it (relative, through links, with
// a trailing separator), whether it exists yet or not.
std::string FolderLockName(const std::string& folder);

// The folders a command reads from or writes into: folder operands themselves, the folder
// holding a file operand.
std::vector<std::string> FoldersOf(const CommandLine& command);

class FolderLocks {
public:
    // Takes the lock of every folder and the markers above them, stopping at the first folder
    // that another copy holds or works inside or above; then nothing is held.
    explicit FolderLocks(const std::vector<std::string>& folders);

    bool Held() const { return m_BusyFolder.empty(); }
    // The folder another copy of the program is copying into or out of (or inside, or one
    // holding it); empty when all were taken.
    const std::string& BusyFolder() const { return m_BusyFolder; }

private:
    std::vector<std::unique_ptr<CInstanceLock>> m_Locks;
    std::string m_BusyFolder;
};

// The folders above a folder's identity text, the nearest first and the root last.
std::vector<std::string> FoldersAbove(const std::string& identity);

std::string BusyFolderMessage(const std::string& folder);

} // namespace operations

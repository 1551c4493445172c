#pragma once
// Save folders that BACKUPs of different configurations went into under one name: two machines,
// apart, each made a new configuration of the same name and backed it up (the merge then tells
// the two apart, "NAME (from MACHINE)", whose folder starts as a copy of the shared one), or a
// new configuration took a deleted one's name before the deletion arrived. The sync engine mixes
// the two BACKUPs in one folder, the same-named files as its conflict copies. Each BACKUP's record
// (every file's SHA-256) says which file is whose, so each configuration's folder is given exactly
// its own BACKUP's files, and a deleted one's files go to a folder of their own.
#include <map>
#include <string>
#include <vector>

#include "sharing/Catalogue.h"

namespace sharing {

// Sorts the mixed folders of the catalogue's entries, as far as `machine`'s own BACKUPs go (each
// machine sorts its own, so no two write one file). A file is only ever copied to where its
// BACKUP's record puts it, and removed only where another place holds the same bytes for the
// configuration it belongs to, so nothing's only copy goes; a file of neither BACKUP stays.
// Nothing is done while a record the catalogue names has not arrived. Returns one sentence per
// folder it changed, saying which machine's BACKUP each configuration holds.
std::vector<std::string> SeparateBackups(const std::string& sharedFolder, const std::string& machine,
                                         const Catalogue& catalogue);

// Entry id -> "MACHINE's BACKUP of TIME" (or "no BACKUP yet"), for each live entry that shares
// the name of its save folder's BACKUPs with another configuration, so that a list tells them
// apart.
std::map<std::string, std::string> SharedNameOrigins(const std::string& sharedFolder, const Catalogue& catalogue);

} // namespace sharing

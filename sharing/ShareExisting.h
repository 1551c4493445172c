#pragma once
// Making one of this machine's own configurations (of Brindlecast.ini) a shared configuration of
// the same name: its source made portable, its save folder's contents copied into the shared
// folder, then the local record taken out of Brindlecast.ini, so the two never stand under one
// name. The command line and the window both call it and say the outcome in their own words.
#include <functional>
#include <optional>
#include <string>

#include "sharing/PortableSource.h"
#include "store/ProgramElement.h"

namespace sharing {

struct ExistingShared {
    enum class Refused {
        None,            // shared
        NothingShared,   // the working folder shares no folder yet
        Other,           // `problem` says why; nothing was changed that the user would miss
    };
    Refused refused = Refused::None;
    std::string problem;
    std::string sharedFolder;       // the folder the sync engine keeps in step
    std::string saveFolder;         // the shared save folder now holding the saved settings
    bool machineOnly = false;       // the source is a path of this machine only
    PortableSource source;          // as the catalogue keeps it
    std::string sourceText;         // where each machine finds the settings, in words (not machine-only)
    std::string leftOver;           // the local save folder, when it could not be removed
    bool ok() const { return refused == Refused::None; }
};

// Takes the local record out of Brindlecast.ini; the reason when it could not.
using ForgetLocal = std::function<std::optional<std::string>()>;
// Told of each entry copied into the shared save folder (a test stops the copy there).
using CopyStep = std::function<void(const std::string& relativePath)>;

// Shares `local`, this machine's configuration. The steps run so that a kill at any moment loses
// nothing and the same call again finishes: the save folder is copied whole under a temporary
// name and renamed into place before the catalogue names it; the local record goes only after
// the catalogue is written, and the local save folder (when it is the working folder's own) last.
ExistingShared ShareExisting(const std::string& workingDirectory, const CProgramElement& local,
                             const ForgetLocal& forget, const CopyStep& step = {});

// Takes the record called `name` out of Brindlecast.ini on disk, the rest kept as it is; nothing
// to do when the file has no such record. The caller keeps the window from writing it meanwhile.
std::optional<std::string> ForgetInConfigFile(const std::string& workingDirectory, const std::string& name);

// The same for the record called `name` in Brindlecast.ini on disk, which is read and written
// while no window has it open (`windowLockName` held throughout).
ExistingShared ShareExistingByName(const std::string& workingDirectory, const std::string& name,
                                   const std::string& windowLockName);

} // namespace sharing

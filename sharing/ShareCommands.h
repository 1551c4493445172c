#pragma once
// Shared configurations as the command line and the window use them: the commands that make and
// change them (their messages written to streams), and the shared configurations offered to the
// other operations beside those of Brindlecast.ini.
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sharing/SavedStates.h"
#include "operations/CarryOut.h"
#include "platform/DeviceModel.h"
#include "sharing/SharedFolder.h"
#include "store/ProgramElement.h"

namespace sharing {

struct ShareStreams {
    std::ostream& out;
    std::ostream& err;
    std::string windowLockName;   // held for the moment Brindlecast.ini is written
};

// The shared configurations of a working folder, read and merged when loaded.
class SharedConfigurations {
public:
    // False, after saying why, when the working folder shares a folder that cannot be used now.
    // True with nothing shared when the working folder shares nothing.
    bool Load(const std::string& workingDirectory, std::ostream& err);
    bool Active() const { return m_Settings.has_value(); }

    enum class Lookup { NotShared, Found, NeedsSource };
    // A live shared configuration by exact name; `record` is set when found, and when it needs a
    // source here (its save folder is known, its source path is not).
    Lookup Find(const std::string& name, CProgramElement*& record);
    // The names of the live shared configurations, in the catalogue's order.
    std::vector<std::string> Names() const;
    // Why a configuration of this machine may not take `name` (ASCII case ignored): a shared
    // configuration has it.
    std::optional<std::string> NameRefusal(const std::string& name) const;
    bool Owns(const CProgramElement* record) const;

    // --list lines: name, folder or file, source, save path, then "shared" or
    // "shared, needs a source here".
    struct Listed {
        std::string name, line;
    };
    std::vector<Listed> ListLines() const;

    // What keeps BACKUP, RESTORE and --diff of a shared configuration from going ahead: a file
    // of its save folder in two versions, and for a RESTORE of a whole folder (which would copy
    // them along) the engine's temporary files. Empty when nothing does.
    // Before a BACKUP it also notes what the save folder holds, so that the BACKUP's record of
    // its files can say what it replaced.
    // A RESTORE whose BACKUP record never came (deleted, or its machine gone) goes ahead after
    // the wait with the save folder as it is: `notes`, when given, hears that it did.
    std::vector<std::string> SaveFolderProblems(const CProgramElement& record, bool restoring,
                                                std::vector<std::string>* notes = nullptr) const;
    // What keeps BACKUP, RESTORE and --diff from going ahead once: this machine's last BACKUP of
    // the configuration and one made on another machine at the same time crossed, and the sync
    // engine kept only the other (the catalogue lost this machine's record of it). The message
    // says where each version is; the same command again goes ahead.
    // After a BACKUP that succeeded: recorded in the catalogue and remembered here.
    void BackedUp(const CProgramElement& record) const;

    // This machine's device group, and the shared folder; empty when nothing is shared.
    std::string DeviceGroup() const;
    std::string SharedFolder() const { return m_Settings ? m_Settings->folder : std::string(); }
    // The per-device files of a shared configuration ('/' between levels); empty for one that has
    // none and for this machine's own configurations.
    std::vector<std::string> PerDeviceFiles(const CProgramElement& record) const;
    // BACKUP or RESTORE of a shared configuration that has per-device files: RESTORE copies the
    // common files, then this group's own copies over them, under one safety copy of the live
    // settings; BACKUP writes the per-device files into this group's copies and everything else
    // into the common files, each place keeping its previous state as its safety copy. `note`
    // hears the per-device files this group had no copy of yet. Nothing when the record has no
    // per-device files: the caller carries out its plan as usual.
    std::optional<operations::Outcome> CopyPerDevice(const CProgramElement& record, bool backup,
                                                     const operations::OperationContext& context,
                                                     const std::function<void(const std::string&)>& note) const;
    // What RESTORE would copy from, staged in `staging`'s place; `problem` set when it cannot be.
    struct RestoreSource {
        std::string folder;                  // the folder to compare with the live settings
        std::vector<std::string> fromGroup;  // files that come from this group's copies
        std::vector<std::string> fromCommon; // per-device files this group has no copy of yet
        std::string problem;
        std::string staging;                 // our copy, removed with this
        ~RestoreSource();
    };
    // Nothing when the record has no per-device files.
    std::unique_ptr<RestoreSource> StageRestoreSource(const CProgramElement& record) const;
    // --undo-backup of a configuration with per-device files: puts back what the last BACKUP on
    // this machine wrote over (the common files, this group's copies, or both). Nothing when the
    // record has no per-device files.
    std::optional<operations::UndoResult> UndoPerDeviceBackup(const CProgramElement& record,
                                                              const ProgressCallback& progress) const;

private:
    struct Shared {
        CProgramElement record;
        std::vector<std::string> perDevice;   // the marks; unusable ones leave it empty and set
        std::string marksProblem;             // this
        sharing::CatalogueEntry entry;
        bool needsSource = false;
        std::string origin;   // whose BACKUP it holds, when another configuration had its name
    };
    std::optional<sharing::ShareSettings> m_Settings;
    std::string m_WorkingDirectory;
    std::vector<std::unique_ptr<Shared>> m_Records;
    // entry id -> the save folder's files just before this machine's BACKUP of it
    mutable std::map<std::string, std::map<std::string, sharing::SavedFile>> m_Replaced;
    const Shared* SharedOf(const CProgramElement& record) const;
    std::string GroupFolder(const Shared& shared) const;
};

// --share FOLDER [--machine NAME] [--device GROUP]. Without a group, one given before stays; a
// machine that has none takes the one it proposes (a Steam Deck "Deck", else its machine name).
int ShareFolder(const std::string& workingDirectory, const std::string& folder, const std::string& machine,
                const ShareStreams& streams, const std::string& device = {},
                const std::string& dmiProductNameFile = platform::kDmiProductNameFile);
// --create NAME PATH, or --create NAME --program PROGRAM (`path` empty)
int CreateConfiguration(const std::string& workingDirectory, const std::string& name, const std::string& path,
                        const std::string& program, const ShareStreams& streams);
// --source NAME PATH
int SetSource(const std::string& workingDirectory, const std::string& name, const std::string& path,
              const ShareStreams& streams);
// --rename NAME NEWNAME (shared configurations)
int RenameShared(const std::string& workingDirectory, const std::string& name, const std::string& newName,
                 const ShareStreams& streams);
// --delete NAME (shared configurations): the entry becomes a deletion every machine learns of;
// its save folder stays in the shared folder.
int DeleteShared(const std::string& workingDirectory, const std::string& name, const ShareStreams& streams);

} // namespace sharing

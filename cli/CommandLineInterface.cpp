/*
 * Turns a command line into one operation on named configurations and into an exit status. Main
 * builds an Environment and hands it to Run; Run lets Parse produce either a Request or a final
 * status, settles the paths, and picks the branch for the one command that was given. The sharing
 * commands go straight to free functions of the sharing code, while commands on a single
 * configuration go through a Session, which holds the configuration file as read, the operation
 * service and the shared configurations. Results go to standard output, while refusals, notes and
 * progress go to standard error. With a command after "--", Run restores first, then starts the
 * command, and may back up when it has ended.
 */
#include "cli/CommandLineInterface.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include <CLI/CLI.hpp>

#include "sharing/ShareCommands.h"
#include "operations/DeletedConfigurations.h"
#include "sharing/ShareExisting.h"
#include "sharing/PerDevice.h"
#include "operations/CarryOut.h"
#include "operations/FolderLocks.h"
#include "operations/OperationService.h"
#include "BrindlecastVersion.h"
#include "operations/RestorePreview.h"
#include "operations/SafetyCopy.h"
#include "operations/SaveFolderSwap.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ProcessRunner.h"
#include "platform/Utf8.h"
#include "detect/WindowsEnvironment.h"
#include "detect/PresetDetection.h"
#include "store/ConfigFile.h"
#include "store/IniFile.h"
#include "rules/ConfigurationRules.h"
#include "rules/MainWindowRules.h"
#include "rules/SelectorOrder.h"


namespace cli {
using sharing::CreateConfiguration;
using sharing::DeleteShared;
using sharing::RenameShared;
using sharing::SetSource;
using sharing::SharedConfigurations;
using sharing::ShareFolder;
using sharing::ShareStreams;
namespace {

namespace fs = std::filesystem;

// What the command line asked for, as parsed.
struct Request {
    // An empty string or vector means that the option was not given: Parse counts commands that
    // way and Run picks its branch by it. In a Request that Parse returns, exactly one command is
    // set, so Run can test them one after another in whatever order suits it.
    std::string folder;
    bool list = false;
    bool detect = false;
    std::string backup, restore, diff, undo, undoBackup, undoDelete;
    // Holds either nothing or exactly two elements, because Parse declares the option with
    // expected(2). Run relies on that when it indexes [0] and [1] without checking the size.
    std::vector<std::string> import;   // NAME PATH
    bool backupAfter = false;
    bool keepGoing = false;
    // Parse refuses a command without --restore, so when this is not empty, restore is not empty
    // either.
    std::vector<std::string> command;   // after "--"
    // Shared configurations.
    std::string share, machine, program, remove, shareOwn, device;
    std::vector<std::string> create, source, rename;   // NAME [PATH]; NAME PATH; NAME NEWNAME
    std::vector<std::string> perDevice;                // NAME PATH...
    bool none = false;
};

// A line that rewrites itself on the terminal while a copy runs longer than a moment.
class TerminalProgress {
public:
    // The object's lifetime is the lifetime of the line. Construction starts the half-second wait
    // before anything is shown, and destruction ends the line with a newline, but only if
    // something was drawn, so a quick copy leaves no trace on the terminal.
    TerminalProgress(std::ostream& err, bool enabled) : m_Err(err), m_Enabled(enabled) {}
    ~TerminalProgress() {
        if (m_Shown)
            m_Err << '\n' << std::flush;
    }
    // An empty callback stands for "no progress wanted". The other one captures this, so the
    // TerminalProgress must stay where it is and outlive the copy that calls it.
    ProgressCallback Callback() {
        if (!m_Enabled)
            return {};
        return [this](const CopyProgress& progress) {
            Update(progress);
            return true;
        };
    }

private:
    using Clock = std::chrono::steady_clock;
    void Update(const CopyProgress& progress) {
        const auto now = Clock::now();
        // Two limits apply: nothing in the first 500 ms after construction, then at most one
        // redraw every 100 ms. With updates at 300, 520, 560 and 630 ms, only those at 520 and 630
        // are drawn. m_Last starts at the clock's epoch, so it does not hold back the first
        // drawing.
        if (now - m_Start < std::chrono::milliseconds(500) || now - m_Last < std::chrono::milliseconds(100))
            return;
        m_Last = now;
        m_Shown = true;
        m_Err << "\rCopying file " << progress.filesDone << " of " << progress.filesTotal;
        // The check keeps a copy of nothing but empty files from dividing by zero. The division
        // drops the fraction: 3 of 8 bytes shows as 37%.
        if (progress.bytesTotal > 0)
            m_Err << " (" << (100 * progress.bytesDone / progress.bytesTotal) << "%)";
        // The line starts with a carriage return and is drawn over the one before it. The escape
        // sequence erases from the cursor to the end of the line, so a shorter text leaves no tail
        // of a longer one behind.
        m_Err << "\x1b[K" << std::flush;
    }

    std::ostream& m_Err;
    bool m_Enabled;
    bool m_Shown = false;
    Clock::time_point m_Start = Clock::now();
    Clock::time_point m_Last{};
};

// What the service reports while an operation runs: notes on standard error at once, long
// copies on the progress line.
class TerminalReporter : public operations::Reporter {
public:
    // The progress line is built in place inside the optional, because its callback keeps a
    // pointer to it, and because destroying a temporary copy could print a newline of its own.
    TerminalReporter(std::ostream& err, bool progressOnTerminal)
        : m_Err(err), m_Progress(std::in_place, err, progressOnTerminal) {}
    void Note(const std::string& message) override { m_Err << message << '\n' << std::flush; }
    // After EndProgress the optional is empty and this gives an empty callback. A callback handed
    // out before that still points at the destroyed line, so EndProgress belongs after the
    // operation has returned.
    ProgressCallback Progress() override { return m_Progress ? m_Progress->Callback() : ProgressCallback(); }
    std::string UndoHint(rules::OperationKind) override { return "Run --undo NAME to put them back."; }
    // Ends the progress line before the result is said.
    void EndProgress() { m_Progress.reset(); }

private:
    std::ostream& m_Err;
    std::optional<TerminalProgress> m_Progress;
};

// Goes into the working folder for the run, as if started there, and back afterwards.
class WorkingFolder {
public:
    // Failure is not thrown but kept for ok(), which the caller has to ask before relying on
    // relative paths. The previous folder is read first, since it could not be found out after the
    // change.
    explicit WorkingFolder(const std::string& folder) {
        std::error_code error;
        m_Previous = fs::current_path(error);
        fs::current_path(platform::PathFromUtf8(folder), error);
        m_Changed = !error;
    }
    // Goes back only if the folder was really entered. The overload with an error code is used so
    // that a previous folder that has vanished meanwhile does not throw out of a destructor.
    ~WorkingFolder() {
        std::error_code error;
        if (m_Changed)
            fs::current_path(m_Previous, error);
    }
    bool ok() const { return m_Changed; }

private:
    fs::path m_Previous;
    bool m_Changed = false;
};

// The state of one run on one working folder. The constructor already reads the configuration
// file, but a failure is only recorded: the caller asks ConfigFileReadable first, then calls
// LoadShared, and only then runs a command that looks up names. Until LoadShared has run, no
// shared configuration has been read.
class Session {
public:
    // The initialisers depend on the order in which the members are declared. The path of the
    // configuration file comes from the working folder, reading it fills m_Collection and
    // m_Reading, and ServiceSetting() then uses all of these for m_Service. Moving a declaration
    // would let one of them read a member that does not exist yet.
    Session(const Environment& environment, std::string workingDirectory)
        : m_Env(environment), m_Out(*environment.out), m_Err(*environment.err),
          m_WorkingDirectory(std::move(workingDirectory)), m_IniPath(rules::IniPathFor(m_WorkingDirectory)),
          m_Reading(ReadConfigFileReporting(m_Collection, m_IniPath)), m_Service(m_Collection, ServiceSetting()) {}

    // False, after saying why, when the configuration file is there but cannot be used.
    bool ConfigFileReadable();
    int List();
    int Detect();
    operations::OperationResult Copy(const std::string& name, bool backup);
    int Import(const std::string& name, const std::string& chosen);
    int Diff(const std::string& name);
    int Undo(const std::string& name, bool saveFolder);
    // Says the result's message: on standard output when the operation succeeded, else on
    // standard error. The exit status that goes with it.
    int Finish(const operations::OperationResult& result);
    int UndoDelete(const std::string& name);
    // Reads and merges the shared configurations; false after saying why they cannot be used.
    // This machine's own configurations stay usable either way.
    bool LoadShared() {
        // The failure is remembered because it changes what a later lookup means: a name that is
        // not found may then belong to a shared configuration that could not be read. SharedNamed
        // uses the flag for that.
        m_SharedUnusable = !m_Shared.Load(m_WorkingDirectory, m_Err);
        return !m_SharedUnusable;
    }
    // True when a name was not found because the shared configurations could not be read.
    bool MissedShared() const { return m_MissedShared; }

private:
    CProgramElement* Find(const std::string& name);
    // The shared configuration called `name` when Brindlecast.ini has none of that name, else
    // nothing; `refused` is set after saying why the name cannot be acted on here.
    CProgramElement* SharedNamed(const std::string& name, bool& refused);
    operations::ServiceSetting ServiceSetting() const;
    void Report(const std::string& message) { m_Err << message << '\n' << std::flush; }
    // The sink captures this, so it can be used only while the Session exists.
    MessageSink Reporter() {
        return [this](const std::string& message) { Report(message); };
    }
    rules::Places Places() const { return {m_WorkingDirectory, platform::HomeDirectory()}; }
    std::string CutMessage(const ConfigFileReading::Cut& cut) const;

    const Environment& m_Env;
    std::ostream& m_Out;
    std::ostream& m_Err;
    std::string m_WorkingDirectory;
    std::string m_IniPath;
    ProgramCollection m_Collection;
    // The indexes in its cut list are positions in m_Collection as it was read; Find,
    // ServiceSetting and CutMessage all work from them.
    ConfigFileReading m_Reading;
    operations::OperationService m_Service;
    SharedConfigurations m_Shared;
    bool m_SharedUnusable = false;
    // Set by SharedNamed and not cleared again in this Session. Run asks for it after a failed
    // restore to decide whether a wrapped command may still start.
    bool m_MissedShared = false;
};


bool Session::ConfigFileReadable() {
    // The problem was recorded when the constructor read the file. Going on without this check
    // would mean working on a collection that does not show what the file holds.
    if (!m_Reading.problem)
        return true;
    Report("The configuration file " + m_IniPath + " cannot be read: " + *m_Reading.problem +
           ". Nothing was done, and the file was left as it is.");
    return false;
}

std::string Session::CutMessage(const ConfigFileReading::Cut& cut) const {
    return CutEntryMessage(cut, m_IniPath);
}

// Names are looked up exactly: "dup" never stands for "Dup", which may be another configuration.
// A record one of whose values had to be cut is never acted on: a cut path can name another folder.
CProgramElement* Session::Find(const std::string& name) {
    // A null from SharedNamed has two meanings, and refused tells them apart. When it is false the
    // name is simply not a usable shared one and the search goes on in this machine's own
    // configurations; when it is true the reason has already been printed, and a second message
    // would contradict it.
    bool refused = false;
    if (CProgramElement* shared = SharedNamed(name, refused))
        return shared;
    if (refused)
        return nullptr;
    const auto index = operations::ExactIndexOf(m_Collection, name);
    if (!index) {
        Report("There is no configuration called \"" + name + "\" in " + m_IniPath + ".");
        return nullptr;
    }
    // The index found is compared with the index of each cut record, so a cut value blocks only
    // the configuration it belongs to and the others stay usable.
    for (const ConfigFileReading::Cut& cut : m_Reading.cut) {
        if (cut.index == *index) {
            Report(CutMessage(cut));
            return nullptr;
        }
    }
    return static_cast<CProgramElement*>(m_Collection.GetAt(static_cast<unsigned>(*index)));
}

// Called while the Session is still being constructed, so it may use only members declared before
// m_Service. It passes the cut records on by name, each with its finished message, so that the
// service has the same wording to refuse them with as Find has.
operations::ServiceSetting Session::ServiceSetting() const {
    operations::ServiceSetting setting{m_WorkingDirectory, Places(), m_IniPath, {}, m_Env.windowLockName};
    for (const ConfigFileReading::Cut& cut : m_Reading.cut) {
        const auto* record = static_cast<const CProgramElement*>(m_Collection.GetAt(static_cast<unsigned>(cut.index)));
        if (record)
            setting.cut.push_back({record->GetOptionName(), CutMessage(cut)});
    }
    return setting;
}

CProgramElement* Session::SharedNamed(const std::string& name, bool& refused) {
    refused = false;
    // This machine's own configuration wins over a shared one of the same name. The null returned
    // here, with refused still false, sends the caller on to its own configurations.
    if (m_Service.FindExact(name))
        return nullptr;
    CProgramElement* shared = nullptr;
    // Three answers are possible: a record to work on; a shared name without a source on this
    // machine, which is refused with the command that sets one; or no shared configuration of that
    // name, which leads to the check below.
    switch (m_Shared.Find(name, shared)) {
    case SharedConfigurations::Lookup::Found: return shared;
    case SharedConfigurations::Lookup::NeedsSource:
        Report(name + " is shared, but its settings have no place on this machine yet: run --source " + name +
               " PATH with the folder (or the file) that holds them here.");
        refused = true;
        return nullptr;
    case SharedConfigurations::Lookup::NotShared: break;
    }
    // If the shared configurations could not be read, "not shared" proves nothing. The name is
    // refused here instead of being reported as unknown, and m_MissedShared lets Run tell this
    // case from an ordinary failure.
    if (m_SharedUnusable) {
        m_MissedShared = true;
        Report("There is no configuration called \"" + name + "\" in " + m_IniPath +
               ", and the shared configurations cannot be read now (see above), so it may be one of them.");
        refused = true;
    }
    return nullptr;
}

int Session::Finish(const operations::OperationResult& result) {
    // An empty message means that the reason has been said already or that there is nothing to
    // say, so no blank line is printed. The status depends only on whether the result succeeded.
    if (!result.message.empty())
        (result.Succeeded() ? m_Out : m_Err) << result.message << '\n' << std::flush;
    return result.Succeeded() ? kExitSuccess : kExitFailure;
}

int Session::List() {
    // Cut records are reported on standard error but still listed below, so standard output holds
    // nothing but the tab-separated lines.
    for (const ConfigFileReading::Cut& cut : m_Reading.cut)
        Report(CutMessage(cut));
    // Each entry keeps the bare name beside the finished line, because the sort below needs the
    // name alone and not the tabs and paths that follow it.
    std::vector<SharedConfigurations::Listed> lines;
    for (CElement* e = m_Collection.GetFirst(); e && m_Collection.GetStatus() == 1; e = m_Collection.GetNext(e)) {
        const auto* record = static_cast<const CProgramElement*>(e);
        lines.push_back({record->GetOptionName(), record->GetOptionName() + '\t' +
                                                      (record->GetIsDirectory() ? "folder" : "file") + '\t' +
                                                      rules::SourceDisplayText(*record) + '\t' + record->GetSavePath()});
    }
    // Shared ones say so in a fifth column.
    for (SharedConfigurations::Listed& shared : m_Shared.ListLines())
        lines.push_back(std::move(shared));
    // The selector's order.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return rules::ListedBefore(a.name, b.name);
    });
    for (const auto& line : lines)
        m_Out << line.line << '\n';
    return kExitSuccess;
}

int Session::Detect() {
    // The environments are looked up once and used for every row, so all presets are judged
    // against the same state of the machine.
    const auto environments = detect::FindWindowsEnvironments();
    for (const detect::PresetRow& row : detect::PresetRows()) {
        m_Out << row.displayName << '\t';
        if (auto found = detect::DetectPreset(row, environments)) {
            // The detection is applied to a throwaway record, so that the path is printed by the
            // same function as the source column of --list. Nothing is stored in the collection.
            CProgramElement record;
            detect::ApplyDetection(*found, record);
            m_Out << rules::SourceDisplayText(record) << '\n';
        } else {
            m_Out << "not installed\n";
        }
    }
    return kExitSuccess;
}

operations::OperationResult Session::Copy(const std::string& name, bool backup) {
    // One method serves both directions. It prints every message itself and returns the result
    // instead of a status, because Run still needs to know after a wrapped restore whether it
    // succeeded.
    operations::OperationRequest request = backup ? operations::BackupRequest(name) : operations::RestoreRequest(name);
    bool refused = false;
    request.sharedRecord = SharedNamed(name, refused);
    // The reason was printed by SharedNamed, so the refusal carries an empty message. The same
    // holds for the refusal over save folder problems below.
    if (refused)
        return {operations::ResultKind::Refused, {}};
    CProgramElement* shared = request.sharedRecord;
    // A save folder with a file in two versions, or one still arriving, is used only once the
    // user has chosen: neither version goes over the live settings silently, and a BACKUP, which
    // replaces the save folder whole, would drop the other machine's version.
    if (shared) {
        std::vector<std::string> notes;
        // The second argument is true for a restore, which is also what Diff passes, since it
        // previews one. Notes are printed and do not stop the copy; a single problem does.
        const auto problems = m_Shared.SaveFolderProblems(*shared, !backup, &notes);
        for (const std::string& note : notes)
            Report(note);
        for (const std::string& problem : problems)
            Report(problem);
        if (!problems.empty()) {
            Report(std::string(backup ? "BACKUP" : "RESTORE") + " of " + name + " was not done; " +
                   (backup ? "the save folder was left as it is." : "the live settings were left as they are."));
            return {operations::ResultKind::Refused, {}};
        }
    }
    // Built only after the checks, so the half-second before the progress line appears is counted
    // from the start of the copying and not from the lookup.
    TerminalReporter reporter(m_Err, m_Env.progressOnTerminal);
    // Per-device files: the common files and this device group's own copies.
    if (shared) {
        operations::OperationContext context{m_WorkingDirectory, Reporter(), reporter.Progress(),
                                             reporter.UndoHint(request.kind)};
        // An empty answer means that the copy was not handled here, and the ordinary path below
        // carries it out. Otherwise the copy is over, whatever its outcome, and must not be done a
        // second time. Its messages went through the sink, so the result has none.
        if (const auto done = m_Shared.CopyPerDevice(*shared, backup, context, Reporter())) {
            // A finished BACKUP has to be made known to the shared configurations on this path
            // too, just as after Carry below. A restore, or a backup that did not finish, is not
            // recorded.
            if (backup && *done == operations::Outcome::Done)
                m_Shared.BackedUp(*shared);
            return {operations::KindOf(*done), {}};
        }
    }
    operations::OperationResult result = m_Service.Carry(request, reporter);
    if (shared && backup && result.Succeeded())
        m_Shared.BackedUp(*shared);
    // The progress line must end before the message is printed; otherwise the message would start
    // in the middle of "Copying file 3 of 8".
    reporter.EndProgress();
    Finish(result);
    return result;
}

int StatusOf(const operations::OperationResult& result) {
    // Gives the same status as Session::Finish but prints nothing. It is for results of Copy,
    // whose message is already out; using Finish there would say it twice.
    return result.Succeeded() ? kExitSuccess : kExitFailure;
}

int Session::Import(const std::string& name, const std::string& chosen) {
    bool refused = false;
    CProgramElement* shared = SharedNamed(name, refused);
    if (refused)
        return kExitFailure;
    // Whether a folder or a single file is imported is decided by what the path is on the disk
    // now. The path should arrive absolute, because the process may have moved into the folder
    // given with -C; Run sees to that.
    operations::OperationRequest request = operations::ImportRequest(name, chosen, platform::IsDirectory(chosen));
    request.sharedRecord = shared;
    TerminalReporter reporter(m_Err, m_Env.progressOnTerminal);
    const operations::OperationResult result = m_Service.Carry(request, reporter);
    reporter.EndProgress();
    return Finish(result);
}

int Session::Diff(const std::string& name) {
    // The exit statuses differ from those of the other commands: kExitFailure means that a restore
    // would change something, so everything that would stop a restore, even an unknown name, has
    // to return kExitRefused.
    const CProgramElement* stored = Find(name);
    if (!stored)
        return kExitRefused;
    // The folder RESTORE would copy from, with every check it makes; the record stays as it is.
    CProgramElement record = *stored;
    // False asks for the plan of a restore, not of a backup. The plan may come back with a message
    // instead of a way to copy, and that message is the refusal RESTORE would give.
    const rules::CopyPlan plan = rules::PlanCopyBetweenPaths(record, false, Places());
    if (plan.message) {
        Report(*plan.message);
        return kExitRefused;
    }
    // Ownership is asked of the pointer Find returned, not of the local copy, which is a different
    // object. The checks that follow are those Copy makes before restoring a shared configuration.
    if (m_Shared.Owns(stored)) {
        std::vector<std::string> notes;
        const auto problems = m_Shared.SaveFolderProblems(*stored, true, &notes);
        for (const std::string& note : notes)
            Report(note);
        for (const std::string& problem : problems)
            Report(problem);
        if (!problems.empty())
            return kExitRefused;
    }
    // What a killed BACKUP or undo left of the save folder is finished first: the preview never
    // reads a mix of two states.
    if (platform::PathExists(record.GetSavePath())) {
        // Recovery writes to the save folder, so it runs only with the folder's lock held. If
        // another operation has it, the preview is refused instead of waiting or reading a folder
        // that is being changed.
        const operations::FolderLocks locks({record.GetSavePath()});
        if (!locks.Held()) {
            Report(operations::BusyFolderMessage(locks.BusyFolder()));
            return kExitRefused;
        }
        operations::RecoverSaveFolder(m_WorkingDirectory, record);
    }
    // With per-device files, what RESTORE copies is the common files with this group's copies over them.
    const auto perDevice = m_Shared.Owns(stored) ? m_Shared.StageRestoreSource(*stored) : nullptr;
    if (perDevice && !perDevice->problem.empty()) {
        Report(perDevice->problem);
        return kExitRefused;
    }
    const operations::RestorePreview preview =
        operations::PreviewRestore(perDevice ? perDevice->folder : record.GetSavePath(), operations::LiveSettingsOf(record));
    if (preview.failure) {
        Report(*preview.failure);
        return kExitRefused;
    }
    for (const operations::PreviewEntry& entry : preview.entries)
        m_Out << operations::PreviewLine(entry) << '\n';
    m_Out << operations::PreviewSummary(preview) << '\n';
    // These lines come after the summary and show, for each per-device file, whether it was taken
    // from this group's copies or from the common files.
    if (perDevice) {
        for (const std::string& file : perDevice->fromGroup)
            m_Out << "from device group " << m_Shared.DeviceGroup() << "'s copies: " << file << '\n';
        for (const std::string& file : perDevice->fromCommon)
            m_Out << "from the common files (device group " << m_Shared.DeviceGroup() << " has no copy yet): " << file
                  << '\n';
    }
    // Failure is tested before change, since a restore that would do both must not end with the
    // status for a mere difference. The entries are already printed by then, so the user can see
    // what stands in the way.
    if (preview.WouldFail())
        return kExitRefused;
    return preview.WouldChange() ? kExitFailure : kExitSuccess;
}

int Session::Undo(const std::string& name, bool saveFolder) {
    bool refused = false;
    // For a shared configuration the record is handed over in the request; for one of this
    // machine's own it stays null and only the name identifies it.
    CProgramElement* shared = SharedNamed(name, refused);
    if (refused)
        return kExitFailure;
    operations::OperationRequest request = operations::UndoRequest(
        name, saveFolder ? operations::UndoTarget::SaveFolder : operations::UndoTarget::LiveSettings);
    request.sharedRecord = shared;
    TerminalReporter reporter(m_Err, m_Env.progressOnTerminal);
    // A shared configuration's last BACKUP may have written its device group's copies too.
    if (saveFolder && shared) {
        // As in Copy, an empty answer means that there was no such backup to undo here, and the
        // service does the undo. If there is one, its outcome is final, even when it was refused.
        if (const auto perDevice = m_Shared.UndoPerDeviceBackup(*shared, reporter.Progress())) {
            reporter.EndProgress();
            return Finish({perDevice->ok ? operations::ResultKind::Done : operations::ResultKind::Refused,
                           perDevice->message});
        }
    }
    const operations::OperationResult result = m_Service.Carry(request, reporter);
    reporter.EndProgress();
    return Finish(result);
}

// The configuration file is written only while no window is open (as the operations write it); the
// window itself has "Undo the last Delete".
int Session::UndoDelete(const std::string& name) {
    // Works with the undo folder and a fresh reading of the configuration file, not with
    // m_Collection. The deleted configuration is looked up before the lock is tried, so a wrong
    // name is reported at once even while a window is open.
    const auto deleted = operations::FindDeletedConfiguration(m_WorkingDirectory, name);
    if (!deleted) {
        Report("No deleted configuration called \"" + name + "\" is kept in " +
               operations::UndoFolder(m_WorkingDirectory) + ".");
        return kExitFailure;
    }
    // Ten tries with 100 ms between them give a lock that is held only briefly about a second to
    // become free. Only when every try finds it taken does the message after the loop say that the
    // window is open.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Created anew in each round and released at its end. In the round that succeeds it is
        // held until the method returns, so checking the name, bringing back the folder and
        // writing the file all happen under one lock.
        CInstanceLock lock(m_Env.windowLockName);
        if (lock.AlreadyExists()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // The file is read again because the Session read it before the lock was held, and it may
        // have been written since. Saving the older collection would undo such a change.
        ProgramCollection current;
        const ConfigFileReading reading = ReadConfigFileReporting(current, m_IniPath);
        if (reading.problem) {
            Report("The configuration file " + m_IniPath + " cannot be read (" + *reading.problem +
                   "), so nothing was brought back.");
            return kExitFailure;
        }
        // The name may have been used again since the Delete. A shared configuration without a
        // source on this machine counts as taken too, since anything but NotShared refuses.
        CProgramElement* shared = nullptr;
        if (current.FindByName(deleted->name) ||
            m_Shared.Find(deleted->name, shared) != SharedConfigurations::Lookup::NotShared) {
            Report(operations::NameTakenSinceMessage(deleted->name));
            return kExitFailure;
        }
        TerminalProgress progress(m_Err, m_Env.progressOnTerminal);
        // The save folder comes back before the record is written. If this step fails, the
        // configuration file has not been touched and lists nothing whose folder is missing.
        const operations::BringBackResult back =
            operations::BringBackDeleted(m_WorkingDirectory, *deleted, progress.Callback());
        if (!back.ok) {
            Report(back.message);
            return kExitFailure;
        }
        auto record = std::make_unique<CProgramElement>();
        deleted->Into(*record);
        // Add receives a plain pointer, and ownership passes only if it worked. A status other
        // than 0 means that the collection now holds the record, so release() keeps it from being
        // deleted twice; with status 0 the unique_ptr still frees it.
        current.Add(record.get());
        if (current.GetStatus() != 0)
            record.release();
        const ConfigSaveResult saved = SaveConfigFileReporting(current, m_IniPath);
        // By now the folder is back but the configuration is not listed. The message therefore
        // gives its name, source and save folder, which is what the user needs to create it again
        // by hand.
        if (!saved.saved) {
            Report(back.message + " But the configuration file " + m_IniPath + " could not be written because " +
                   saved.reason + ", so the configuration is not listed: it was " + deleted->name + ", source \"" +
                   deleted->restorePath + "\", save folder \"" + deleted->savePath + "\".");
            return kExitFailure;
        }
        m_Out << back.message << '\n';
        return kExitSuccess;
    }
    Report("Brindlecast's window is open, so nothing was brought back: choose \"Undo the last Delete\" in its "
           "window menu, or close it and run this again.");
    return kExitFailure;
}

std::string ProgramName(const std::string& argument0) {
    // Takes the file name without folder and extension, so "/opt/games/brindlecast.exe" becomes
    // "brindlecast". The fallback covers an empty argument, which would leave the usage lines
    // without a program name.
    std::string name = platform::Utf8FromPath(platform::PathFromUtf8(argument0).stem());
    return name.empty() ? "Brindlecast" : name;
}

constexpr const char* kDescription =
    "Brindlecast keeps named configurations of a game's or voice-chat program's settings.\n"
    "Without arguments it opens its window. With a command it works on the configurations of\n"
    "Brindlecast.ini in the working folder, without a window, and ends.\n";

// The paragraph on exit statuses describes what Run, Session::Copy and Session::Diff return, and
// the part on --backup-after describes the end of Run. A change there has to be made here as well.
constexpr const char* kFooter =
    "Launch wrapper:\n"
    "  --restore NAME -- COMMAND [ARGS...] restores NAME, then runs COMMAND with its arguments\n"
    "  exactly as given (no shell) in the current folder and ends with its exit status. A failed\n"
    "  restore does not start it (status 1) unless --keep-going is given. Termination, hang-up and\n"
    "  interrupt signals are passed on to it. --backup-after skips the backup when the restore\n"
    "  failed or a signal ended COMMAND. As a Steam launch option:\n"
    "      brindlecast --restore Competitive -- %command%\n"
    "\n"
    "Safety copies: before RESTORE, IMPORT and --undo write over live settings, these are copied\n"
    "into Brindlecast.undo in the working folder, the last three for each place; BACKUP keeps\n"
    "the save folder's previous state there the same way (--undo-backup puts it back). Delete in\n"
    "the window keeps the deleted save folder there too (--undo-delete brings it back).\n"
    "\n"
    "Exit status: 0 success; 1 refused or failed (--diff: a restore would change something);\n"
    "2 bad usage; 3 --diff only: a restore would be refused or would fail; with a COMMAND, its\n"
    "status (127: it could not be started).";

// The usage lines and the two values of --import, which CLI11 would write as "NAME x 2".
class HelpFormatter : public CLI::Formatter {
public:
    // Replaces CLI11's own usage line, because that would not show the form with "--": Parse cuts
    // those arguments off before CLI11 sees them.
    std::string make_usage(const CLI::App*, std::string name) const override {
        return "Usage: " + name + " [-C FOLDER] COMMAND\n       " + name +
               " [-C FOLDER] --restore NAME [--backup-after] [--keep-going] -- COMMAND [ARGS...]\n\n";
    }
    // Changes only the text shown in the help. How many values an option really takes is set by
    // expected() in Parse, so the two have to be kept in step.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_name() == "--import" || option->get_name() == "--source")
            return " NAME PATH";
        if (option->get_name() == "--create")
            return " NAME [PATH]";
        if (option->get_name() == "--rename")
            return " NAME NEWNAME";
        if (option->get_name() == "--per-device")
            return " NAME [--none] PATH...";
        return CLI::Formatter::make_option_opts(option);
    }
};

// Parses the arguments before "--"; the exit status instead when the run ends here (help,
// version, bad usage).
std::variant<Request, int> Parse(const std::vector<std::string>& arguments, const Environment& environment) {
    Request request;
    // Needs at least the program name in arguments, which Run has checked. Only the first "--"
    // separates: from "--restore Duel -- game -- -x" the command is "game", "--", "-x", so the
    // command can have a "--" of its own.
    auto separator = std::find(arguments.begin() + 1, arguments.end(), "--");
    if (separator != arguments.end())
        request.command.assign(separator + 1, arguments.end());

    CLI::App app(kDescription, ProgramName(arguments.front()));
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(22);
    app.formatter(formatter);
    app.footer(kFooter);
    app.set_help_flag("-h,--help", "Show this help and end");
    app.set_version_flag("--version", std::string("Brindlecast ") + BRINDLECAST_VERSION, "Show the version and end");
    const char* commands = "Commands (exactly one)";
    app.add_flag("--list", request.list, "Every configuration, one a line, tab-separated:\nname, folder or file, source path, save path")
        ->group(commands);
    app.add_option("--backup", request.backup, "BACKUP: copy NAME's live settings into its save folder")
        ->type_name("NAME")
        ->group(commands);
    app.add_option("--restore", request.restore, "RESTORE: copy NAME's saved settings over its live settings")
        ->type_name("NAME")
        ->group(commands);
    app.add_option("--import", request.import, "IMPORT: copy the folder or file PATH over NAME's live settings")
        ->expected(2)
        ->group(commands);
    app.add_flag("--detect", request.detect,
                 "Where the nine known programs keep their settings\n(the path, or \"not installed\")")
        ->group(commands);
    app.add_option("--diff", request.diff,
                   "What RESTORE of NAME would add, replace and keep (live\nonly); status 0 when it would change "
                   "nothing,\n1 when it would, 3 when it would be refused or fail")
        ->type_name("NAME")
        ->group(commands);
    app.add_option("--undo", request.undo,
                   "Put NAME's live settings back as they were before the\nlast RESTORE, IMPORT or undo")
        ->type_name("NAME")
        ->group(commands);
    app.add_option("--undo-backup", request.undoBackup,
                   "Put NAME's save folder back as it was before the last\nBACKUP")
        ->type_name("NAME")
        ->group(commands);
    app.add_option("--undo-delete", request.undoDelete,
                   "Bring back the deleted configuration NAME with its save\nfolder, as it was when it was deleted")
        ->type_name("NAME")
        ->group(commands);
    const char* sharing = "Shared configurations (kept in step between machines by a sync engine)";
    app.add_option("--share", request.share,
                   "Share configurations through FOLDER, which a sync engine\nsuch as Syncthing keeps in step "
                   "between machines")
        ->type_name("FOLDER")
        ->group(sharing);
    // One value is the name alone, which then needs --program; two are the name and the path.
    // CLI11 only checks the count here, and the rule that links it to --program is checked after
    // parsing.
    app.add_option("--create", request.create,
                   "Create configuration NAME for the folder or file PATH, or\nwith --program for a preconfigured "
                   "option; shared when\na folder is shared")
        ->expected(1, 2)
        ->group(sharing);
    app.add_option("--share-configuration", request.shareOwn,
                   "Share this machine's configuration NAME under the same\nname: its saved settings go to the shared folder")
        ->type_name("NAME")
        ->group(sharing);
    app.add_option("--source", request.source, "Where shared configuration NAME's settings are on this\nmachine")
        ->expected(2)
        ->group(sharing);
    app.add_option("--rename", request.rename, "Rename shared configuration NAME on every machine")
        ->expected(2)
        ->group(sharing);
    app.add_option("--delete", request.remove, "Delete shared configuration NAME on every machine\n(its save "
                                               "folder stays)")
        ->type_name("NAME")
        ->group(sharing);
    // At least a name and one path, with no upper limit. Run takes the first value as the name and
    // passes all the others on as paths.
    app.add_option("--per-device", request.perDevice,
                   "Mark files of shared configuration NAME (paths below its\nlive folder) per-device: each device "
                   "group keeps its\nown copies; with --none, unmark them")
        ->expected(2, -1)
        ->group(sharing);
    app.add_flag("--none", request.none, "With --per-device: unmark the PATHs")->group(sharing);
    app.add_option("--program", request.program, "With --create: the option as --detect names it")
        ->type_name("PROGRAM")
        ->group(sharing);
    app.add_option("--machine", request.machine, "With --share: this machine's name (else its host name)")
        ->type_name("NAME")
        ->group(sharing);
    app.add_option("--device", request.device,
                   "With --share: this machine's device group (else \"Deck\"\non a Steam Deck, or its machine name)")
        ->type_name("GROUP")
        ->group(sharing);
    const char* options = "Options";
    app.add_option("-C,--folder", request.folder,
                   "Work in FOLDER (its Brindlecast.ini, save folders and\nBrindlecast.undo), not the current "
                   "folder; a wrapped\nCOMMAND still runs in the current folder")
        ->type_name("FOLDER")
        ->group(options);
    app.add_flag("--backup-after", request.backupAfter, "With a COMMAND: back up into NAME when it has ended")
        ->group(options);
    app.add_flag("--keep-going", request.keepGoing, "With a COMMAND: run it even when the restore failed")
        ->group(options);

    // Returns the status, so that each check below can print its message and leave Parse in one
    // statement.
    auto usage = [&](const std::string& text) {
        *environment.err << app.get_name() << ": " << text << "\nRun " << app.get_name()
                         << " --help for the commands and options.\n";
        return kExitUsage;
    };
    // Leaves out the program name and everything from "--" on, so options meant for the wrapped
    // command are not taken for Brindlecast's own.
    std::vector<std::string> parsed(arguments.begin() + 1, separator);
    // "--per-device NAME --none PATH...": the flag may stand between the name and the paths.
    std::stable_partition(parsed.begin(), parsed.end(), [](const std::string& a) { return a != "--none"; });
    // The flag was moved to the end first, so that it does not break up the list of values:
    // "--per-device Duel --none a.cfg" becomes "--per-device Duel a.cfg --none". The vector
    // overload of parse() takes its arguments from the back, so without this reversal "--none"
    // would be read first and "--per-device" last.
    std::reverse(parsed.begin(), parsed.end());   // CLI11 takes them last first
    // CLI11 reports help and version as exceptions derived from ParseError, so they have to be
    // caught before it. In the other order --help would end as bad usage.
    try {
        app.parse(parsed);
    } catch (const CLI::CallForHelp&) {
        *environment.out << app.help();
        return kExitSuccess;
    } catch (const CLI::CallForVersion&) {
        *environment.out << "Brindlecast " BRINDLECAST_VERSION "\n";
        return kExitSuccess;
    } catch (const CLI::ParseError& error) {
        return usage(error.what());
    }

    // Counts the commands that were given. An option with an empty value counts as not given, so
    // neither "--backup" with an empty name nor two commands at once get past the test below.
    const int given = int{request.list} + int{request.detect} + int{!request.backup.empty()} +
                      int{!request.restore.empty()} + int{!request.import.empty()} + int{!request.diff.empty()} +
                      int{!request.undo.empty()} + int{!request.undoBackup.empty()} + int{!request.undoDelete.empty()} +
                      int{!request.share.empty()} +
                      int{!request.create.empty()} + int{!request.source.empty()} + int{!request.rename.empty()} +
                      int{!request.remove.empty()} + int{!request.shareOwn.empty()} + int{!request.perDevice.empty()};
    if (given != 1)
        return usage("give exactly one of --list, --backup, --restore, --import, --detect, --diff, --undo, "
                     "--undo-backup, --undo-delete, --share, --share-configuration, --create, --source, --rename, --delete, "
                     "--per-device.");
    // Exactly one of PATH and --program must be there. With both, the two sides are true and true;
    // with neither, false and false; equal sides are the error. Only a path without a program, or
    // a program without a path, makes them differ.
    if (!request.create.empty() && (request.create.size() == 2) == !request.program.empty())
        return usage("--create NAME takes a PATH or --program PROGRAM.");
    // The checks from here on refuse an option whose command is missing, instead of ignoring it
    // and letting the user believe that it had an effect.
    if (!request.program.empty() && request.create.empty())
        return usage("--program goes with --create NAME.");
    if (!request.machine.empty() && request.share.empty())
        return usage("--machine goes with --share FOLDER.");
    if (!request.device.empty() && request.share.empty())
        return usage("--device goes with --share FOLDER.");
    if (request.none && request.perDevice.empty())
        return usage("--none goes with --per-device NAME PATH...");
    if (separator != arguments.end() && request.restore.empty())
        return usage("a COMMAND after -- is run only after --restore NAME.");
    // An empty command after "--" has to be caught here, because Run takes an empty command to
    // mean a plain restore and would end successfully without starting anything.
    if (separator != arguments.end() && request.command.empty())
        return usage("-- must be followed by the COMMAND to run.");
    if ((request.backupAfter || request.keepGoing) && request.command.empty())
        return usage("--backup-after and --keep-going go with --restore NAME -- COMMAND.");
    return request;
}

// --share-configuration NAME
int ShareOwn(const std::string& workingDirectory, const std::string& name, const ShareStreams& streams) {
    const sharing::ExistingShared shared = sharing::ShareExistingByName(workingDirectory, name, streams.windowLockName);
    // This refusal has its own text because it can name the command that helps; the other refusals
    // bring their reason in problem.
    if (shared.refused == sharing::ExistingShared::Refused::NothingShared) {
        streams.err << "This working folder shares no folder yet: run --share FOLDER first.\n";
        return kExitFailure;
    }
    if (!shared.ok()) {
        streams.err << shared.problem << '\n';
        return kExitFailure;
    }
    streams.out << "Shared " << name << " through " << shared.sharedFolder << ": its saved settings are in "
                << shared.saveFolder << ".\n";
    // A source that is only a path of this machine means nothing elsewhere, so the user is told
    // the command for the other machines. In the other case the source text is given in a form
    // that each machine resolves for itself.
    if (shared.machineOnly)
        streams.out << "Its source is a path of this machine only; other machines set their own with --source "
                    << name << " PATH.\n";
    else
        streams.out << "Its source is " << shared.sourceText << ", found on each machine.\n";
    if (!shared.leftOver.empty())
        streams.out << "The save folder " << shared.leftOver << " stays as it was.\n";
    return kExitSuccess;
}

// A path given on the command line, taken where the caller stands.
std::string AbsoluteFrom(const std::string& callerFolder, const std::string& path) {
    // An empty path stays empty and does not turn into the caller's folder, so "not given"
    // survives. A relative one is joined and tidied as text: "../cfg" from "/home/games" gives
    // "/home/cfg". The disk is not consulted, so the path need not exist and symbolic links are
    // not followed.
    if (path.empty() || platform::PathFromUtf8(path).is_absolute())
        return path;
    return platform::Utf8FromPath(
        (platform::PathFromUtf8(callerFolder) / platform::PathFromUtf8(path)).lexically_normal());
}

} // namespace

int Run(const std::vector<std::string>& arguments, const Environment& environment) {
    // Parse reads the program name and steps past it, so an empty list must not reach it.
    if (arguments.empty())
        return kExitUsage;
    auto parsed = Parse(arguments, environment);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Request& request = std::get<Request>(parsed);

    // Paths given on the command line are the caller's, relative to where it stands.
    const std::string callerFolder = platform::CurrentDirectory();
    // Stays as the environment gave it unless -C names another folder. callerFolder, in contrast,
    // keeps where the user stood, for relative paths and for the wrapped command.
    std::string workingDirectory = environment.workingDirectory;
    // Declared out here so that the change of folder lasts until Run returns and is undone on
    // every way out.
    std::optional<WorkingFolder> inside;
    if (!request.folder.empty()) {
        std::error_code error;
        workingDirectory = platform::Utf8FromPath(fs::absolute(platform::PathFromUtf8(request.folder), error).lexically_normal());
        // Normalising keeps a trailing separator, so "/games/cfg/" would give paths that differ as
        // text from those of "/games/cfg". The size check leaves a lone "/" as it is.
        if (workingDirectory.size() > 1 && workingDirectory.back() == static_cast<char>(fs::path::preferred_separator))
            workingDirectory.pop_back();
        if (!platform::IsDirectory(workingDirectory)) {
            *environment.err << "\"" << request.folder << "\" is not a folder.\n";
            return kExitUsage;
        }
    }
    // Made absolute before the working folder is entered below, since fs::absolute goes by the
    // current folder. Done later, a relative path would be looked for inside the folder given with
    // -C.
    std::string importPath;
    if (!request.import.empty()) {
        std::error_code error;
        importPath = platform::Utf8FromPath(fs::absolute(platform::PathFromUtf8(request.import[1]), error));
    }
    if (!request.folder.empty()) {
        inside.emplace(workingDirectory);
        if (!inside->ok()) {
            *environment.err << "Cannot work in \"" << workingDirectory << "\".\n";
            return kExitFailure;
        }
    }

    // Comes before the check of the configuration file: detection does not use the file, so it
    // works even when that cannot be read.
    if (request.detect)
        return Session(environment, workingDirectory).Detect();
    // The commands from here to --delete return before a Session is made. Their paths go through
    // AbsoluteFrom, because the current folder may no longer be the caller's.
    const ShareStreams streams{*environment.out, *environment.err, environment.windowLockName};
    if (!request.share.empty())
        return ShareFolder(workingDirectory, AbsoluteFrom(callerFolder, request.share), request.machine, streams,
                           request.device, environment.dmiProductNameFile);
    if (!request.perDevice.empty())
        return sharing::MarkPerDevice(workingDirectory, request.perDevice[0],
                                      {request.perDevice.begin() + 1, request.perDevice.end()}, request.none,
                                      *environment.out, *environment.err);
    if (!request.shareOwn.empty())
        return ShareOwn(workingDirectory, request.shareOwn, streams);
    if (!request.create.empty())
        return CreateConfiguration(workingDirectory, request.create[0],
                                   request.create.size() == 2 ? AbsoluteFrom(callerFolder, request.create[1]) : "",
                                   request.program, streams);
    if (!request.source.empty())
        return SetSource(workingDirectory, request.source[0], AbsoluteFrom(callerFolder, request.source[1]), streams);
    if (!request.rename.empty())
        return RenameShared(workingDirectory, request.rename[0], request.rename[1], streams);
    if (!request.remove.empty())
        return DeleteShared(workingDirectory, request.remove, streams);
    Session session(environment, workingDirectory);
    // For --diff the ordinary failure status would mean that a restore would change something, so
    // an unreadable file has to give the refused status there.
    if (!session.ConfigFileReadable())
        return request.diff.empty() ? kExitFailure : kExitRefused;
    // A catalogue that cannot be read keeps only the shared configurations out of reach; this
    // machine's own never depend on it.
    const bool sharedLoaded = session.LoadShared();
    // The list is printed even when the shared configurations are missing from it, but the status
    // then says failure, so that a script does not take it for complete.
    if (request.list) {
        const int listed = session.List();
        return sharedLoaded ? listed : kExitFailure;
    }
    if (!request.backup.empty())
        return StatusOf(session.Copy(request.backup, true));
    if (!request.import.empty())
        return session.Import(request.import[0], importPath);
    if (!request.diff.empty())
        return session.Diff(request.diff);
    if (!request.undo.empty())
        return session.Undo(request.undo, false);
    if (!request.undoBackup.empty())
        return session.Undo(request.undoBackup, true);
    if (!request.undoDelete.empty())
        return session.UndoDelete(request.undoDelete);

    // Parse let exactly one command through and all the others have returned above, so
    // request.restore is not empty here.
    const operations::OperationResult restored = session.Copy(request.restore, false);
    if (request.command.empty())
        return StatusOf(restored);
    // The game is not kept from starting by a catalogue it cannot read: a fault that another
    // machine's sync brought is no reason to lose the evening.
    if (!restored.Succeeded()) {
        // After a failed restore the command starts in two cases: when --keep-going was given, or
        // when the name could not be found because the shared configurations were unreadable.
        // Every other failure ends the run with the restore's status.
        if (!request.keepGoing && !session.MissedShared())
            return StatusOf(restored);
        if (!request.keepGoing)
            *environment.err << request.restore << " was not restored; \"" << request.command.front()
                         << "\" starts with the live settings as they are.\n";
    }
    // The command runs in the caller's folder even with -C, so it is passed explicitly; the
    // process itself is still in the working folder at this point.
    const platform::ProgramRun run = platform::RunProgram(request.command, callerFolder);
    if (!run.started) {
        *environment.err << "Cannot run \"" << request.command.front() << "\": " << run.error << "\n";
        return kExitCannotStart;
    }
    if (!request.backupAfter)
        return run.exitStatus;
    // The saved configuration is the one copy the user chose to keep: it is written over only by
    // settings that came from it and were left by a command that finished.
    const std::string skipped = "The backup into " + request.restore + " after the command was skipped: ";
    // With --keep-going the command may have run on settings that never came from this
    // configuration. Backing those up would replace the saved ones with something unrelated.
    if (!restored.Succeeded()) {
        *environment.err << skipped << "the restore before it did not succeed, so the live settings are not "
                         << request.restore << "'s and its saved settings stay as they were.\n";
        return run.exitStatus;
    }
    if (run.endedBySignal) {
        *environment.err << skipped << "the command was ended by signal " << run.signal
                         << ", so what it left may be half-written; the saved settings stay as they were.\n";
        return run.exitStatus;
    }
    // Copy has already said why the backup failed. The status reports that only when the command
    // itself ended with 0; if the command ended with 3 and the backup failed too, the run ends
    // with 3.
    if (!session.Copy(request.restore, true).Succeeded() && run.exitStatus == 0)
        return kExitFailure;
    return run.exitStatus;
}

int Main(int argc, char** argv, const std::string& windowLockName) {
    // Has to come first, so that messages printed by the steps below can reach the console the
    // program was started from.
    platform::AttachParentConsole();
    Environment environment;
    environment.workingDirectory = platform::CurrentDirectory();
    environment.windowLockName = windowLockName;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    // Progress is drawn with carriage returns and an escape sequence, which would end up as
    // clutter in a file, so it is switched on only when standard error is a terminal.
    environment.progressOnTerminal = platform::StandardErrorIsTerminal();
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    const int status = Run(arguments, environment);
    // Normal results are written to standard output without a flush after each line, so what is
    // still buffered is sent before the status is handed back.
    std::cout.flush();
    return status;
}

} // namespace cli

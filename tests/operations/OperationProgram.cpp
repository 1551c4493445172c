// One operation on one configuration as a process of its own, for tests that kill it at chosen
// system calls (strace's fault injection) and then run the next command as a new process:
//   operation_program backup|restore|undo-backup|undo WORKDIR LIVE SAVE
// Prints every message to stderr; the exit code is 0 for done, 1 refused, 2 failed.
#include <cstdio>
#include <string>

#include "operations/CarryOut.h"
#include "rules/ConfigurationRules.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: operation_program backup|restore|undo-backup|undo WORKDIR LIVE SAVE\n", stderr);
        return 64;
    }
    const std::string operation = argv[1], workingDirectory = argv[2];
    CProgramElement record;
    record.SetOptionName("Team");
    record.SetIsDirectory(1);
    record.SetRestorePath(argv[3]);
    record.SetSavePath(argv[4]);
    if (operation == "undo-backup" || operation == "undo") {
        const auto result = operations::CarryOutUndo(
            record, operation == "undo" ? operations::UndoTarget::LiveSettings : operations::UndoTarget::SaveFolder,
            workingDirectory);
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return result.ok ? 0 : 1;
    }
    const operations::OperationContext context{
        workingDirectory, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }, {},
        "Run --undo NAME to put them back."};
    const bool backup = operation == "backup";
    const operations::Outcome outcome =
        operations::CarryOutPlan(backup ? rules::PlanBackup(record) : rules::PlanRestore(record), record, context);
    return outcome == operations::Outcome::Done ? 0 : outcome == operations::Outcome::Refused ? 1 : 2;
}

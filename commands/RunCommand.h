#pragma once
#include <functional>
#include <string>

#include "commands/Interpreter.h"

// Where RunCommand's failure message goes: the main window shows it in a message box; tests
// capture it.
using MessageSink = std::function<void(const std::string& message)>;

// "Error #" + status + " occured. Operation not successful. " + what
std::string CommandFailureMessage(int status, const std::string& what);

// Runs the command; on a status other than 0 reports CommandFailureMessage through `report`.
// Returns the status.
int RunCommand(const CommandLine& command, const std::string& what, const MessageSink& report,
               const ProgressCallback& progress = {});

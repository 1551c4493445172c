#pragma once
#include <functional>
#include <string>
#include <vector>

#include "commands/Interpreter.h"

// Where RunCommand's messages go: the main window shows each in a message box; tests capture
// them.
using MessageSink = std::function<void(const std::string& message)>;

// "Error #" + status + " occured. Operation not successful. " + what
std::string CommandFailureMessage(int status, const std::string& what);

// The same first line, and on a second line the entry that stopped the command and why, when the
// report knows them: "/path/file": Permission denied
std::string CommandFailureMessage(const CommandReport& report, const std::string& what);

// The message after a copy that left entries out for what they are (pipes, sockets, devices):
// names the first few and counts the rest. Empty when nothing was left out.
std::string SkippedEntriesMessage(const std::vector<std::string>& skipped);

// `path` as a message shown to the user names it: always between double quotes, with quotes and
// control characters written as escapes (\" and \xNN), so that an odd name can neither end the
// quoting nor start a line of its own. Backslashes stay as they are: they separate a Windows
// path's folders. For people only: no command line is built with it.
std::string QuotedPath(const std::string& path);

// Runs the command; on a status other than 0 reports CommandFailureMessage through `report`, after
// a successful copy that left entries out SkippedEntriesMessage. Returns what the command did.
CommandReport RunCommandReporting(const CommandLine& command, const std::string& what, const MessageSink& report,
                                  const ProgressCallback& progress = {});

// The same, returning the status.
int RunCommand(const CommandLine& command, const std::string& what, const MessageSink& report,
               const ProgressCallback& progress = {});

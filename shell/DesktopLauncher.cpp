#include "shell/DesktopLauncher.h"

std::string EscapeDesktopString(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case ' ':
            out += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
            break;
        default: out += c;
        }
    }
    return out;
}

std::string QuoteExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    out += '"';
    return out;
}

namespace {

std::string InFolder(const std::string& folder, const char* name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The program as the Exec key's command line, before string escaping (which comes after quoting,
// so a backslash in a path ends up as four).
std::string ExecLine(const std::string& program) {
    // GLib checks that the command's first word names an existing file before it expands %%, so
    // a program whose path holds a % is started through env; everywhere else directly.
    if (program.find('%') != std::string::npos)
        return "env " + QuoteExecArgument(program);
    return QuoteExecArgument(program);
}

} // namespace

std::string DesktopEntryText(const std::string& workingDirectory, const std::string& installedProgram) {
    const std::string program =
        installedProgram.empty() ? InFolder(workingDirectory, "Brindlecast") : installedProgram;
    const std::string icon = InFolder(workingDirectory, "Brindlecast.ico");
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Version=1.0\n";
    entry += "Name=Brindlecast\n";
    entry += "Comment=Shortcut Script\n";
    entry += "Exec=" + EscapeDesktopString(ExecLine(program)) + "\n";
    entry += "Path=" + EscapeDesktopString(workingDirectory) + "\n";
    entry += "Icon=" + EscapeDesktopString(icon) + "\n";
    entry += "Terminal=false\n";
    entry += "Categories=Utility;\n";
    return entry;
}

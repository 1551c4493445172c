#pragma once
// Hands a file or a web address to the desktop's opener (xdg-open on Linux desktops, the shell's
// "open" verb on Windows), which shows it in the user's viewer or browser.
#include <memory>
#include <string>

namespace platform {

enum class OpenState {
    Running,    // the opener is still at work (some stay until the viewer they started closes)
    Opened,     // the opener reported success
    NoOpener,   // there is no opener to start
    Failed,     // the opener ran and reported failure
};

struct OpenOutcome {
    OpenState state = OpenState::Running;
    int code = 0;   // Failed: the opener's exit status (xdg-open) or the shell's error number
};

// One opening, started by the constructor. Polling never waits; the opener is never killed, and
// one still running when this object goes is left to finish on its own (and is still reaped).
class DefaultOpening {
public:
    explicit DefaultOpening(const std::string& target);
    ~DefaultOpening();
    DefaultOpening(const DefaultOpening&) = delete;
    DefaultOpening& operator=(const DefaultOpening&) = delete;

    OpenOutcome Poll() const;

    struct Shared;
private:
    std::shared_ptr<Shared> m_Shared;
};

// What the user is told when `target` could not be opened: the target's full text and why.
std::string OpenFailureMessage(const std::string& target, const OpenOutcome& outcome);

// Why the opening failed, in words (without the target); the host's opener names its codes.
std::string OpenFailureReason(const OpenOutcome& outcome);

} // namespace platform

#include "ui/Opener.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/DefaultOpener.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/Utf8.h"
#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"

namespace {

std::function<void(const std::string&)>& ReplacedOpener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}

// An opener that is still running after this long has handed the target to a viewer that it
// now waits for; how that viewer ends says nothing about the opening.
constexpr auto kWatchTime = std::chrono::seconds(20);

struct WatchedOpening {
    std::string target;
    std::unique_ptr<platform::DefaultOpening> opening;
    std::chrono::steady_clock::time_point started;
};

// Watches openings from the event loop, so the window never waits for an opener.
class OpeningWatch : public wxTimer {
public:
    void Add(WatchedOpening watched) {
        m_Openings.push_back(std::move(watched));
        if (!IsRunning())
            Start(50);
    }
    bool Empty() const { return m_Openings.empty(); }

    void Notify() override {
        if (m_Busy)   // a message box of an earlier round is still up
            return;
        m_Busy = true;
        std::vector<std::string> failures;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_Openings.begin(); it != m_Openings.end();) {
            const platform::OpenOutcome outcome = it->opening->Poll();
            if (outcome.state == platform::OpenState::Running && now - it->started < kWatchTime) {
                ++it;
                continue;
            }
            if (outcome.state == platform::OpenState::Failed || outcome.state == platform::OpenState::NoOpener)
                failures.push_back(platform::OpenFailureMessage(it->target, outcome));
            it = m_Openings.erase(it);
        }
        if (m_Openings.empty())
            Stop();
        for (const std::string& failure : failures)
            ShowProgramMessage(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, FromBytes(failure));
        m_Busy = false;
    }

private:
    std::vector<WatchedOpening> m_Openings;
    bool m_Busy = false;
};

OpeningWatch& Watch() {
    // Made on first use and kept to the end: a timer must not outlive the toolkit's shutdown in a
    // static destructor.
    static OpeningWatch* watch = new OpeningWatch;
    return *watch;
}

bool IsWebAddress(const std::string& target) {
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
}

// The text the user sees and the opener gets: a file by its full path.
std::string FullTarget(const std::string& target) {
    if (IsWebAddress(target) || platform::PathFromUtf8(target).is_absolute())
        return target;
    const std::string folder = platform::CurrentDirectory();
    return folder.empty() ? target : platform::JoinPath(folder, target, platform::HostPathStyle());
}

} // namespace

void OpenWithDefaultApplication(const std::string& target) {
    if (ReplacedOpener()) {
        ReplacedOpener()(target);
        return;
    }
    const std::string full = FullTarget(target);
    auto opening = std::make_unique<platform::DefaultOpening>(full);
    const platform::OpenOutcome outcome = opening->Poll();
    if (outcome.state == platform::OpenState::Running) {
        Watch().Add({full, std::move(opening), std::chrono::steady_clock::now()});
        return;
    }
    if (outcome.state != platform::OpenState::Opened)
        ShowProgramMessage(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                           FromBytes(platform::OpenFailureMessage(full, outcome)));
}

void SetOpenerForTesting(std::function<void(const std::string&)> opener) {
    ReplacedOpener() = std::move(opener);
}

bool OpeningsBeingWatched() {
    return !Watch().Empty();
}

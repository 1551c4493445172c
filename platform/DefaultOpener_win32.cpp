/*
 * Opens a target through the Windows shell and keeps the answer. The constructor makes the one
 * shell call and stores its outcome before returning, so Poll only copies a settled value and no
 * thread is needed. OpenFailureReason turns a failed outcome's code into words.
 */
#include "platform/DefaultOpener.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace platform {

namespace {

std::wstring Widen(const std::string& text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // With the byte count passed in, the result counts no terminating null: "é", two bytes in
    // UTF-8, gives a length of 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

} // namespace

struct DefaultOpening::Shared {
    OpenOutcome outcome;
};

DefaultOpening::DefaultOpening(const std::string& target) : m_Shared(std::make_shared<Shared>()) {
    // The shell hands the target over and returns at once; its answer is the whole outcome.
    const HINSTANCE result =
        ShellExecuteW(GetActiveWindow(), L"open", Widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    // The returned value is a number, not a real handle: 42 is above 32 and means Opened, while 2
    // is stored as the code of a failure.
    if (code > 32) {
        m_Shared->outcome.state = OpenState::Opened;
    } else {
        m_Shared->outcome.state = OpenState::Failed;
        m_Shared->outcome.code = static_cast<int>(code);
    }
}

DefaultOpening::~DefaultOpening() = default;

OpenOutcome DefaultOpening::Poll() const {
    return m_Shared->outcome;
}

std::string OpenFailureReason(const OpenOutcome& outcome) {
    if (outcome.state == OpenState::NoOpener)
        return "the shell could not be reached";
    switch (outcome.code) {
    case SE_ERR_FNF: return "it does not exist";
    case SE_ERR_PNF: return "its folder does not exist";
    case SE_ERR_ACCESSDENIED: return "access was denied";
    case SE_ERR_NOASSOC: return "no program is set to open it";
    case SE_ERR_OOM: return "there was not enough memory";
    default: return "the shell reported error " + std::to_string(outcome.code);
    }
}

} // namespace platform

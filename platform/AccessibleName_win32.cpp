/*
 * Overrides the name, description and role that Active Accessibility reports for a window. Text
 * goes through SetProperty, which converts it to wide characters, and both it and PresentAsStatus
 * reach the window through WithPropertyServices. Failures end quietly, leaving the override unset.
 */
#include "platform/AccessibleName.h"

#include <initguid.h>
#include <windows.h>
#include <oleacc.h>

#include "platform/WideText_win32.h"

namespace platform {

namespace {

// Active Accessibility's property service overrides what the standard proxy reports for a
// window, without subclassing it.
template <typename Set>
void WithPropertyServices(void* control, const Set& set) {
    // A null control returns here, before any COM object is created, so the callers need no check
    // of their own for the property calls.
    auto* window = static_cast<HWND>(control);
    if (!window)
        return;
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&services))) || !services)
        return;
    set(*services, window);
    services->Release();
}

void SetProperty(void* control, const MSAAPROPID& property, const std::string& text) {
    const std::wstring wide = Wide(text);
    // Capturing by reference is sound because the lambda runs before WithPropertyServices returns,
    // while wide is still alive.
    WithPropertyServices(control, [&](IAccPropServices& services, HWND window) {
        services.SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property, wide.c_str());
    });
}

} // namespace

void SetAccessibleName(void* control, const std::string& name) {
    SetProperty(control, PROPID_ACC_NAME, name);
}

void SetAccessibleDescription(void* control, const std::string& text) {
    SetProperty(control, PROPID_ACC_DESCRIPTION, text);
}

void SetAccessibleLabel(void*, void*) {
    // Windows has no label relation for standard controls: the name set above carries the
    // label's text.
}

void PresentAsStatus(void* control) {
    WithPropertyServices(control, [](IAccPropServices& services, HWND window) {
        VARIANT role;
        VariantInit(&role);
        // The role is passed as a 32-bit integer constant, so the variant's type must say so.
        role.vt = VT_I4;
        role.lVal = ROLE_SYSTEM_STATUSBAR;
        services.SetHwndProp(window, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, role);
    });
}

// The name is set before the event is raised, so a reader that asks for it on hearing the event
// gets the new text. The event goes out even when the text equals the previous one.
void AnnounceStatus(void* control, const std::string& text) {
    SetProperty(control, PROPID_ACC_NAME, text);
    if (auto* window = static_cast<HWND>(control))
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace platform

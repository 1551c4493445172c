/*
 * Makes a window report itself to screen readers as a combo box by overriding its Active
 * Accessibility role, value and state. PresentAsComboBox sets the role and first value, then keeps
 * the content's callbacks in a map keyed by window. AnnounceComboBoxChange looks them up, asks
 * them for the current entry and open state, and raises the change events, so it does nothing for
 * a window that was not presented first.
 */
#include "platform/AccessibleComboBox.h"

#include <map>

#include <initguid.h>
#include <windows.h>
#include <oleacc.h>

#include "platform/WideText_win32.h"

namespace platform {

namespace {

std::map<HWND, ComboBoxContent>& Lists() {
    static std::map<HWND, ComboBoxContent> lists;
    return lists;
}

// The caller owns the returned reference and must release it. Null comes back when creation fails,
// for instance when COM is not initialised on the calling thread.
IAccPropServices* Services() {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&services))))
        return nullptr;
    return services;
}

// The selected entry is the combo box's value, as the standard combo box reports it.
void SetValue(HWND window, const ComboBoxContent& content) {
    IAccPropServices* services = Services();
    if (!services)
        return;
    const int selected = content.selection ? content.selection() : -1;
    const int count = content.count ? content.count() : 0;
    // The range check covers an empty list and a stale index: with count 3, selection 3 or -1
    // gives an empty value and entry is not called.
    const std::string text = selected >= 0 && selected < count && content.entry ? content.entry(selected) : std::string();
    const std::wstring wide = Wide(text);
    services->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_VALUE, wide.c_str());
    VARIANT state;
    VariantInit(&state);
    state.vt = VT_I4;
    // The override replaces the whole state, so focusable has to be stated again beside expanded
    // or collapsed.
    state.lVal = STATE_SYSTEM_FOCUSABLE | (content.isOpen && content.isOpen() ? STATE_SYSTEM_EXPANDED
                                                                               : STATE_SYSTEM_COLLAPSED);
    services->SetHwndProp(window, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_STATE, state);
    services->Release();
}

} // namespace

void PresentAsComboBox(void* control, ComboBoxContent content) {
    auto* window = static_cast<HWND>(control);
    if (!window)
        return;
    if (IAccPropServices* services = Services()) {
        VARIANT role;
        VariantInit(&role);
        role.vt = VT_I4;
        role.lVal = ROLE_SYSTEM_COMBOBOX;
        services->SetHwndProp(window, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, role);
        services->Release();
    }
    SetValue(window, content);
    // Moved only after SetValue has read it; presenting the same window again replaces its earlier
    // callbacks.
    Lists()[window] = std::move(content);
}

void AnnounceComboBoxChange(void* control) {
    auto* window = static_cast<HWND>(control);
    const auto found = Lists().find(window);
    if (found == Lists().end())
        return;
    // A destroyed window's entry is dropped before its callbacks can run.
    if (!IsWindow(window)) {
        Lists().erase(found);
        return;
    }
    SetValue(window, found->second);
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace platform

#include "ui/ScreenReader.h"

#include "platform/AccessibleComboBox.h"
#include "platform/AccessibleName.h"
#include "ui/TextConversion.h"

void NameForScreenReaders(wxWindow* control, const wxString& name) {
    platform::SetAccessibleName(control->GetHandle(), ToBytes(name));
}

void DescribeForScreenReaders(wxWindow* control, const wxString& text) {
    platform::SetAccessibleDescription(control->GetHandle(), ToBytes(text));
}

void LabelForScreenReaders(wxWindow* control, wxStaticText* label) {
    NameForScreenReaders(control, label->GetLabelText());
    platform::SetAccessibleLabel(control->GetHandle(), label->GetHandle());
}

void PresentAsComboBoxForScreenReaders(wxOwnerDrawnComboBox* list) {
    platform::ComboBoxContent content;
    content.count = [list] { return static_cast<int>(list->GetCount()); };
    content.entry = [list](int i) { return ToBytes(list->GetString(static_cast<unsigned>(i))); };
    content.selection = [list] { return list->GetSelection(); };
    content.isOpen = [list] { return list->IsPopupShown(); };
    platform::PresentAsComboBox(list->GetHandle(), std::move(content));
    // The list changes by keys, clicks and the program alike; what changed is worked out at idle
    // time, when every change of a step is complete.
    list->Bind(wxEVT_IDLE, [list](wxIdleEvent& event) {
        platform::AnnounceComboBoxChange(list->GetHandle());
        event.Skip();
    });
}

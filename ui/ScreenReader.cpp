#include "ui/ScreenReader.h"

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

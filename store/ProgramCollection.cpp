/*
 * Looks up a configuration by name through the base class's GetFirst/GetNext walk, whose shared
 * m_Status also steers the loop.
 */
#include "store/ProgramCollection.h"

ProgramCollection::ProgramCollection() {
    m_Status = 0;
}

ProgramCollection::~ProgramCollection() = default;

CProgramElement* ProgramCollection::FindByName(std::string_view name) {
    m_Status = 1;
    CProgramElement* match = nullptr;
    // static_cast checks nothing, so only CProgramElement objects may be added here.
    auto* element = static_cast<CProgramElement*>(GetFirst());
    while (m_Status == 1 && element != nullptr && match == nullptr) {
        if (CompareIgnoreAsciiCase(element->GetOptionName(), name) == 0)
            match = element;
        else
            element = static_cast<CProgramElement*>(GetNext(element));
    }
    m_Status = match != nullptr ? 1 : 0;
    return match;
}

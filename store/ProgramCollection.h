#pragma once
#include <string_view>

#include "store/ElementCollection.h"
#include "store/ProgramElement.h"

// The configurations of one run: a collection whose elements are always CProgramElement.
class ProgramCollection : public CElementCollection {
public:
    ProgramCollection();                 // status 0 after construction
    ~ProgramCollection() override;

    // The first record in slot order whose name equals `name` ignoring ASCII case; status 1 when
    // found, else null and status 0.
    CProgramElement* FindByName(std::string_view name);
};

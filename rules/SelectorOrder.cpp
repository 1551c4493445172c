#include "rules/SelectorOrder.h"

#include "store/ProgramElement.h"

namespace rules {

bool ListedBefore(std::string_view a, std::string_view b) {
    return CompareIgnoreAsciiCase(a, b) < 0;
}

} // namespace rules

#include "rules/SelectorOrder.h"

#include <algorithm>

#include "store/ProgramElement.h"

namespace rules {

bool ListedBefore(std::string_view a, std::string_view b) {
    return CompareIgnoreAsciiCase(a, b) < 0;
}

std::vector<std::size_t> ListingOrder(const std::vector<std::string>& names) {
    // Each name folded to lower case once, all in one buffer: comparing two folded names byte by
    // byte as unsigned values, the shorter first on a tie, is ListedBefore on the names.
    std::size_t total = 0;
    for (const std::string& name : names)
        total += name.size();
    std::string folded;
    folded.reserve(total);
    for (const std::string& name : names) {
        for (char c : name)
            folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }

    struct Key {
        std::string_view folded;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        keys.push_back({std::string_view(folded).substr(at, names[i].size()), i});
        at += names[i].size();
    }
    // string_view compares its bytes as unsigned char.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.folded < b.folded; });

    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.index);
    return order;
}

} // namespace rules

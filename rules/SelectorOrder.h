#pragma once
// The order configurations are listed in, by the window's selector and by the command line's
// list: by name without regard to ASCII case; names equal but for case keep the order they came in.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rules {

// True when a configuration called `a` is listed before one called `b`.
bool ListedBefore(std::string_view a, std::string_view b);

// The listing order of `names`: the indices of `names`, first listed first. The same order as a
// stable sort by ListedBefore, in a fraction of its time for thousands of names.
std::vector<std::size_t> ListingOrder(const std::vector<std::string>& names);

} // namespace rules

#pragma once
// The order configurations are listed in, by the window's selector and by the command line's
// list: by name without regard to ASCII case; names equal but for case keep the order they came in.
#include <string_view>

namespace rules {

// True when a configuration called `a` is listed before one called `b`.
bool ListedBefore(std::string_view a, std::string_view b);

} // namespace rules

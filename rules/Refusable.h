#pragma once
// What a rule hands back when it either refuses (with the message to show) or gives a result.
// One shape for every rule, so that no caller has to remember which alternative means success.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace rules {

template <class T>
class Refusable {
public:
    // A result.
    Refusable(T result) : m_Value(std::in_place_index<0>, std::move(result)) {}
    // A refusal, with the message that says why.
    static Refusable Refused(std::string message) { return Refusable(std::move(message), RefusalTag{}); }

    bool IsRefused() const { return m_Value.index() == 1; }
    // The message; only when IsRefused().
    const std::string& Refusal() const { return std::get<1>(m_Value); }
    // The result; only when !IsRefused().
    const T& Result() const { return std::get<0>(m_Value); }
    T& Result() { return std::get<0>(m_Value); }

private:
    struct RefusalTag {};
    Refusable(std::string message, RefusalTag) : m_Value(std::in_place_index<1>, std::move(message)) {}

    std::variant<T, std::string> m_Value;
};

// A rule that only checks: nothing when it allows, else the message.
using Refusal = std::optional<std::string>;

} // namespace rules

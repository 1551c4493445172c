#pragma once
// Earlier selections of the tree, walked back and forward as a browser walks its pages.
#include <cstddef>
#include <optional>
#include <vector>

namespace picker {

template <class Key>
class SelectionHistory {
public:
    explicit SelectionHistory(size_t capacity = 256) : m_Capacity(capacity) {}

    // A selection made by the user: drops whatever lay ahead of the current place.
    void Visit(const Key& key) {
        if (m_Current < m_Keys.size() && m_Keys[m_Current] == key)
            return;
        if (!m_Keys.empty())
            m_Keys.resize(m_Current + 1);
        m_Keys.push_back(key);
        if (m_Keys.size() > m_Capacity)
            m_Keys.erase(m_Keys.begin());
        m_Current = m_Keys.size() - 1;
    }

    std::optional<Key> Back() {
        if (m_Keys.empty() || m_Current == 0)
            return std::nullopt;
        return m_Keys[--m_Current];
    }

    std::optional<Key> Forward() {
        if (m_Current + 1 >= m_Keys.size())
            return std::nullopt;
        return m_Keys[++m_Current];
    }

    void Clear() {
        m_Keys.clear();
        m_Current = 0;
    }

private:
    size_t m_Capacity;
    std::vector<Key> m_Keys;
    size_t m_Current = 0;
};

} // namespace picker

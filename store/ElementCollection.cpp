#include "store/ElementCollection.h"

#include <algorithm>
#include <limits>
#include <cstdlib>
#include <new>
#include <vector>

CElementCollection::CElementCollection()
    : m_Status(1), m_Count(0), m_Capacity(kGrowth), m_Allocated(kGrowth), m_Last(0) {
    // Plain malloc'd memory so growth can use realloc, which large arrays grow in place.
    m_Slots = static_cast<CElement**>(std::calloc(kGrowth, sizeof(CElement*)));
    if (m_Slots == nullptr)
        throw std::bad_alloc();
}

CElementCollection::~CElementCollection() {
    // The same pointer may have been added twice; destroy each element once.
    std::vector<CElement*> owned(m_Slots, m_Slots + m_Last + 1);
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (CElement* element : owned)
        delete element;
    std::free(m_Slots);
}

CElement* CElementCollection::GetAt(std::uint32_t index) const {
    return index < m_Capacity ? m_Slots[index] : nullptr;
}

bool CElementCollection::IsOccupied(std::uint32_t index) const {
    return IsValidIndex(index) && GetAt(index) != nullptr;
}

bool CElementCollection::IsValidIndex(std::uint32_t index) const {
    return index < m_Capacity;
}

std::int32_t CElementCollection::GetCount() const {
    return m_Count;
}

void CElementCollection::Add(CElement* element) {
    m_Status = 1;
    if (element == nullptr) {
        // A null pointer would take a slot that still reads as free.
        m_Status = 0;
        return;
    }
    // Slots below the count are all occupied (elements never leave gaps), so the search for
    // the first free slot can start there instead of at 0.
    std::uint32_t index = static_cast<std::uint32_t>(m_Count);
    while (index < m_Capacity && IsOccupied(index))
        ++index;

    if (index >= m_Capacity) {
        if (m_Capacity > std::numeric_limits<std::uint32_t>::max() - kGrowth) {
            m_Status = 0;
            return;
        }
        const std::uint32_t grown = m_Capacity + kGrowth;
        if (grown > m_Allocated) {
            // The memory grows by half again, so that thousands of elements are not copied at
            // every 128th; the capacity still grows by 128. Without room for that much, just
            // what is needed.
            const std::uint64_t roomy = std::max<std::uint64_t>(grown, std::uint64_t{m_Allocated} + m_Allocated / 2);
            std::uint32_t room = static_cast<std::uint32_t>(std::min<std::uint64_t>(roomy, std::numeric_limits<std::uint32_t>::max()));
            auto* slots = static_cast<CElement**>(std::realloc(m_Slots, std::size_t{room} * sizeof(CElement*)));
            if (slots == nullptr && room > grown) {
                room = grown;
                slots = static_cast<CElement**>(std::realloc(m_Slots, std::size_t{room} * sizeof(CElement*)));
            }
            if (slots == nullptr) {
                m_Status = 0;   // the old array is still valid and unchanged
                return;
            }
            m_Slots = slots;
            m_Allocated = room;
        }
        std::fill(m_Slots + m_Capacity, m_Slots + grown, nullptr);
        index = m_Capacity;   // the first new slot
        m_Capacity = grown;
    }

    if (index > m_Last)
        m_Last = index;
    m_Slots[index] = element;
    ++m_Count;
}

void CElementCollection::Remove(std::uint32_t index, bool destroy) {
    if (index >= m_Capacity || m_Slots[index] == nullptr)
        return;
    --m_Count;
    CElement* removed = m_Slots[index];
    for (std::uint32_t i = index; i < m_Last; ++i)
        m_Slots[i] = m_Slots[i + 1];
    m_Slots[m_Last] = nullptr;
    if (m_Last > 0)
        --m_Last;
    // An element added twice is still owned through its other slot.
    if (destroy && std::find(m_Slots, m_Slots + m_Last + 1, removed) == m_Slots + m_Last + 1)
        delete removed;
}

std::uint32_t CElementCollection::IndexOf(const CElement* element) {
    m_Status = 0;
    if (element == nullptr)
        return 0;
    for (std::uint32_t i = 0; i <= m_Last && i < m_Capacity; ++i) {
        if (m_Slots[i] == element) {
            m_Status = 1;
            return i;
        }
    }
    return 0;
}

CElement* CElementCollection::GetFirst() {
    m_Status = 0;
    if (m_Count == 0)
        return nullptr;
    for (std::uint32_t i = 0; i <= m_Last; ++i) {
        if (m_Slots[i] != nullptr) {
            m_Status = 1;
            m_WalkHint = i;
            return m_Slots[i];
        }
    }
    return nullptr;
}

CElement* CElementCollection::GetNext(const CElement* element) {
    m_Status = 0;
    if (m_Count == 0)
        return nullptr;

    // A walk asks for the element returned last, so look in its slot before searching: a full
    // walk then costs linear time. The search below gives the same answer, only slower.
    std::uint32_t index;
    if (element != nullptr && m_WalkHint <= m_Last && m_Slots[m_WalkHint] == element) {
        index = m_WalkHint;
    } else {
        index = IndexOf(element);
        if (m_Status == 0)
            return nullptr;
        m_Status = 0;
    }

    if (index == m_Last)
        return nullptr;
    for (std::uint32_t i = index + 1; i <= m_Last; ++i) {
        if (m_Slots[i] != nullptr) {
            m_Status = 1;
            m_WalkHint = i;
            return m_Slots[i];
        }
    }
    return nullptr;
}

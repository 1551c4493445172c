#pragma once
#include <cstdint>

#include "store/Element.h"

// A collection of heap elements in slots, grown 128 slots at a time. It owns its elements.
// Operations report through a status word (GetStatus): 1 success/found, 0 failure/not found.
class CElementCollection {
public:
    static constexpr std::uint32_t kGrowth = 128;

    CElementCollection();
    virtual ~CElementCollection();                     // destroys every element still stored
    CElementCollection(const CElementCollection&) = delete;
    CElementCollection& operator=(const CElementCollection&) = delete;

    virtual CElement* GetAt(std::uint32_t index) const;
    virtual bool IsOccupied(std::uint32_t index) const;
    virtual bool IsValidIndex(std::uint32_t index) const;
    virtual std::int32_t GetCount() const;

    // Takes ownership on success (status 1). On status 0 the element was not stored and
    // still belongs to the caller.
    void Add(CElement* element);
    void Remove(std::uint32_t index, bool destroy);
    std::uint32_t IndexOf(const CElement* element);
    CElement* GetFirst();
    CElement* GetNext(const CElement* element);
    std::int32_t GetStatus() const { return m_Status; }
    std::uint32_t GetCapacity() const { return m_Capacity; }

protected:
    std::int32_t m_Status = 1;
    std::int32_t m_Count = 0;
    std::uint32_t m_Capacity = 0;
    std::uint32_t m_Allocated = 0;   // slots the memory holds: at least the capacity
    std::uint32_t m_Last = 0;
    CElement** m_Slots = nullptr;
    std::uint32_t m_WalkHint = 0;   // slot of the element GetFirst/GetNext returned last
};

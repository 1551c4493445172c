#pragma once
#include <cstdint>
#include <string>

// A machine-wide named lock: created atomically, telling in the same step whether it existed
// already, and gone as soon as its holder closes it or dies. Only its existence counts.
class CInstanceLock {
public:
    explicit CInstanceLock(const std::string& name);
    ~CInstanceLock();                  // releases the lock if this object holds it
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when another holder had the name already. A lock that could not be created for any
    // other reason is neither held nor "already existing": start-up then goes on unguarded.
    bool AlreadyExists() const { return m_AlreadyExists; }
    bool IsHeld() const { return m_Handle != kNoHandle && !m_AlreadyExists; }

private:
    // Wide enough for a Windows HANDLE as well as a POSIX file descriptor.
    static constexpr std::intptr_t kNoHandle = -1;
    bool m_AlreadyExists = false;
    std::intptr_t m_Handle = kNoHandle;
};

// Critical sections in the MFC vocabulary: CCriticalSection and CSingleLock.
#pragma once

#include "platform/Export.h"

#include <mutex>

#include "platform/WinTypes.h"

// A recursive lock, like a Windows critical section: the owning thread may enter again.
struct CRITICAL_SECTION {
    std::recursive_mutex* mutex;
};
NYX_API BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
NYX_API void DeleteCriticalSection(CRITICAL_SECTION* section);
NYX_API void EnterCriticalSection(CRITICAL_SECTION* section);
NYX_API void LeaveCriticalSection(CRITICAL_SECTION* section);

class NYX_API CSyncObject {
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

class NYX_API CCriticalSection : public CSyncObject {
public:
    CCriticalSection();  // spin count 0; throws std::bad_alloc if the section cannot be made
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;
    operator CRITICAL_SECTION*() noexcept { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

// Scoped lock on a sync object; unlocks in the destructor if it holds the lock.
class NYX_API CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const noexcept { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};

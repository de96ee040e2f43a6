// Critical sections, CCriticalSection and CSingleLock.
//
// Invariant: a CRITICAL_SECTION owns one heap-allocated recursive mutex from Initialize to
// Delete; a section that failed to initialise (or was deleted) holds null, and entering it
// does nothing rather than crash.
#include "platform/Sync.h"

#include <chrono>
#include <new>
#include <thread>

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount)
{
    (void)spinCount;  // the mutex spins as the C library sees fit
    if (!section) return FALSE;
    section->mutex = new (std::nothrow) std::recursive_mutex;
    return section->mutex ? TRUE : FALSE;
}


void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (!section) return;
    delete section->mutex;
    section->mutex = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    if (section && section->mutex) section->mutex->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    if (section && section->mutex) section->mutex->unlock();
}

CCriticalSection::CCriticalSection() : m_sect{nullptr}
{
    if (!InitializeCriticalSectionAndSpinCount(&m_sect, 0)) throw std::bad_alloc();
}

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock(DWORD timeout)
{
    if (!m_sect.mutex) return FALSE;
    if (timeout == INFINITE) {
        m_sect.mutex->lock();
        return TRUE;
    }
    // A recursive_mutex has no timed wait; poll until the time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (m_sect.mutex->try_lock()) return TRUE;
        if (std::chrono::steady_clock::now() >= deadline) return FALSE;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

BOOL CCriticalSection::Unlock()
{
    if (!m_sect.mutex) return FALSE;
    m_sect.mutex->unlock();
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object)
{
    if (initialLock) Lock();
}

CSingleLock::~CSingleLock()
{
    if (m_bAcquired) Unlock();
}

BOOL CSingleLock::Lock(DWORD timeout)
{
    if (!m_pObject) return FALSE;
    if (m_bAcquired) return TRUE;  // one CSingleLock holds the object at most once
    m_bAcquired = m_pObject->Lock(timeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock()
{
    if (!m_pObject || !m_bAcquired) return FALSE;
    m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}

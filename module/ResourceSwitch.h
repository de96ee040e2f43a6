// CResourceSwitch: makes this library's module the current resource module for its scope,
// so that string-table texts come from this library and not from the host.
#pragma once

#include "platform/WinTypes.h"

class CResourceSwitch {
public:
    CResourceSwitch();   // saves the current resource handle, sets the library's
    ~CResourceSwitch();  // restores the saved handle
    CResourceSwitch(const CResourceSwitch&) = delete;
    CResourceSwitch& operator=(const CResourceSwitch&) = delete;

private:
    HINSTANCE m_hSaved;
};

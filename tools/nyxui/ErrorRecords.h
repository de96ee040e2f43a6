// CErrorRecords: the records that the library files with the host's error service during one
// call (for instance an automation class name that cannot be resolved), read back for output.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct CErrorRecord {
    HRESULT code = 0;
    std::wstring location;
    std::vector<std::wstring> parameters;
};

class CErrorRecords {
public:
    // Notes how many records the service holds now; Filed() gives those added after it.
    CErrorRecords();
    // The records filed since construction, oldest first; empty when the service cannot be
    // reached.
    std::vector<CErrorRecord> Filed() const;

private:
    LONG m_first = 0;
};

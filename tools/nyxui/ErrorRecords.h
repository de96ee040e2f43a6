// CErrorRecords: the records that the library files with the host's error service during one
// call (for instance an automation class name that cannot be resolved), read back for output.
#pragma once

#include <vector>

#include "host/ErrorReport.h"

using CErrorRecord = NyxErrorRecordInfo;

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

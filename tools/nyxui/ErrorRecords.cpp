// Reading the host's error service through the SDK's error-record helpers.
#include "tools/nyxui/ErrorRecords.h"

CErrorRecords::CErrorRecords() : m_first(NyxGetErrorRecordCount()) {}

std::vector<CErrorRecord> CErrorRecords::Filed() const { return NyxGetErrorRecords(m_first); }

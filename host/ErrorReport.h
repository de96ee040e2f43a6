// Error records for the host's error service (CLSID_QvErrorService), filed by procedures and
// read back by hosts: the channel that carries a procedure's error message to the user.
//
// Invariant: filing never changes the outcome of the caller: NyxReportError returns the code
// it was given whether or not the record could be filed.
#pragma once

#include "platform/Export.h"

#include <string>
#include <vector>

#include "platform/WinTypes.h"

// One filed record as a host reads it back.
struct NyxErrorRecordInfo {
    HRESULT code = 0;
    // "File.cpp:line" of the place that filed it.
    std::wstring location;
    // The record's parameter texts: a procedure's message, the class name that the library
    // could not resolve, ...
    std::vector<std::wstring> parameters;
};

// Files one error record with `code`, `message` as its one parameter text and the caller's
// source file name and line as its location, in one call; returns `code`, so that a native
// procedure writes `return NyxReportError(E_INVALIDARG, L"nothing selected");`. The thread
// must be initialised for COM; nothing is filed otherwise. (Automation methods use
// CNyxAutomationObject::Report, which also fills the exception record.)
NYX_API HRESULT NyxReportError(HRESULT code, const std::wstring& message, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

// How many records the error service holds (0 when it cannot be reached).
NYX_API LONG NyxGetErrorRecordCount();
// The records filed from index `first` on (0: all), oldest first.
NYX_API std::vector<NyxErrorRecordInfo> NyxGetErrorRecords(LONG first = 0);
// Forgets every record of the error service.
NYX_API HRESULT NyxClearErrorRecords();
// The records filed from index `first` on (0: all), oldest first, taken out of the error
// service: the records before `first` stay where they are, so a caller that noted the count
// before a step gets what the step filed and leaves the others to whoever reads them. With
// the library's own error service the records are read and removed in one step; a service
// the host registered in its place keeps them (they are only read). Records that other
// threads file meanwhile are indistinguishable and are taken with them.
NYX_API std::vector<NyxErrorRecordInfo> NyxTakeErrorRecords(LONG first);

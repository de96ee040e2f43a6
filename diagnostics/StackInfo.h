// Stack information for raised JSON member errors: nothing, a stack trace of the raising
// thread or the path of a minidump of the process, as marker files next to the host
// executable ask for at the moment of the raise.
#pragma once

#include <string>

// Returns the stack information for this raise, possibly empty; never raises a JSON error.
std::wstring CaptureStackInfo();

// Stack information capture (no capture yet: every raise carries code and message only).
#include "diagnostics/StackInfo.h"

std::wstring CaptureStackInfo()
{
    return std::wstring();
}

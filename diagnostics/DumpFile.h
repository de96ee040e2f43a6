// Exception dump files: where the minidump of a raise goes, and the dump thread that has it
// written.
//
// Invariant: MakeDumpFilePath runs on the raising thread before the capture lock is taken;
// DumpThreadProc runs on the helper thread under the capture lock that the raising thread
// holds, so at most one dump is written at a time.
#pragma once

#include <string>

#include "platform/WinTypes.h"

// The dump file path for the executable base name `baseName`: public documents folder +
// "/../Norv/NORV NYX/1.0/Log/Dump" + "/" + baseName + "/" + "Throw-" + local time
// ("%Y-%m-%d-%H-%M-%S") + "-" + a new UUID + ".dmp" (without "-" and UUID when no UUID
// text could be made). Creates the dump folder and the application folder, one level each,
// when they do not exist, with mode 0755 whatever the umask and without following a link
// there; failures to create them are not reported (the dump then fails).
// Texts are appended as they stand: nothing is normalised.
std::wstring MakeDumpFilePath(const std::wstring& baseName);

// Thread procedure of the dump: the argument is the CStackCapture. Writes the dump
// (CStackCapture::WriteMiniDump) and empties m_strDumpFile when that fails; returns 0.
DWORD DumpThreadProc(void* parameter);

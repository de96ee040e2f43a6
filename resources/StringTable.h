// The library's string table: ids and their texts in English (1033), Simplified Chinese
// (2052) and Traditional Chinese (1028).
#pragma once

#include "platform/WinTypes.h"

constexpr UINT IDS_COMMAND_EXISTED = 26000;       // "Command ID Existed! <%s>"
constexpr UINT IDS_ENABLE_BLOCK_EXISTED = 26001;  // "Enable Block Existsed! <%s>"

// Registers the three tables for the library's module; called at process attach.
void NYXRegisterStringTables(HINSTANCE module);

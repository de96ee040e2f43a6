// The string-table texts, compiled into the library.
#include "resources/StringTable.h"

#include <iterator>

#include "platform/Resources.h"

namespace {

// Holds the same two messages in three languages and registers each table under its language for
// the given module. Each text has one %s for the caller to fill.
const StringTableEntry kEnglish[] = {
    {IDS_COMMAND_EXISTED, L"Command ID Existed! <%s>"},
    {IDS_ENABLE_BLOCK_EXISTED, L"Enable Block Existsed! <%s>"},
};
const StringTableEntry kChineseSimplified[] = {
    {IDS_COMMAND_EXISTED, L"命令配置重复 <%s>"},
    {IDS_ENABLE_BLOCK_EXISTED, L"灰亮显控制块配置重复<%s>"},
};
const StringTableEntry kChineseTraditional[] = {
    {IDS_COMMAND_EXISTED, L"命令配置重復 <%s>"},
    {IDS_ENABLE_BLOCK_EXISTED, L"灰亮顯控制塊配置重復<%s>"},
};

}  // namespace

void NYXRegisterStringTables(HINSTANCE module)
{
    // The count comes from the array, so a new row needs no change here; add it to all three
    // tables to cover each language.
    NyxRegisterStringTable(module, LANG_ENGLISH_US, kEnglish, std::size(kEnglish));
    NyxRegisterStringTable(module, LANG_CHINESE_SIMPLIFIED, kChineseSimplified, std::size(kChineseSimplified));
    NyxRegisterStringTable(module, LANG_CHINESE_TRADITIONAL, kChineseTraditional, std::size(kChineseTraditional));
}

// MFC's module frame on Linux: the extension-module record, CDynLinkLibrary, the current
// resource handle and string tables in three languages.
//
// A library's string table is compiled in and registered for its module handle; which of its
// languages is read follows the UI language (NyxGetUILanguage).
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/WinTypes.h"

constexpr LANGID LANG_ENGLISH_US = 1033;
constexpr LANGID LANG_CHINESE_SIMPLIFIED = 2052;
constexpr LANGID LANG_CHINESE_TRADITIONAL = 1028;

// The UI language: set explicitly, else $NYX_LANG, else the locale (LC_ALL, LC_MESSAGES,
// LANG): zh_CN/zh_SG/zh_Hans 2052, zh_TW/zh_HK/zh_MO/zh_Hant 1028, anything else 1033.
NYX_API LANGID NyxGetUILanguage();
NYX_API void NyxSetUILanguage(LANGID language);  // 0 returns to the default

struct StringTableEntry {
    UINT id;
    const wchar_t* text;
};
// Registers the string table of `module` in one language (entries must outlive the module).
NYX_API void NyxRegisterStringTable(HINSTANCE module, LANGID language, const StringTableEntry* entries, std::size_t count);
NYX_API void NyxUnregisterStringTables(HINSTANCE module);
// Looks `id` up in `module`'s table for the UI language, then English. Copies at most
// `size` - 1 characters and a terminator; returns the length copied, 0 when absent.
NYX_API int LoadStringW(HINSTANCE module, UINT id, wchar_t* buffer, int size);
NYX_API bool NyxLoadString(HINSTANCE module, UINT id, std::wstring& text);

NYX_API HINSTANCE AfxGetResourceHandle();
NYX_API void AfxSetResourceHandle(HINSTANCE module);

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
};
// Fills the record for the module; FALSE when `module` is null.
NYX_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Cleans the record and deletes the CDynLinkLibrary objects made for it.
NYX_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// Makes an extension module's classes and resources known to the process; owned by the
// module frame and deleted by AfxTermExtensionModule.
class NYX_API CDynLinkLibrary {
public:
    CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL systemLibrary = FALSE);
    virtual ~CDynLinkLibrary();
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
};
// The number of live CDynLinkLibrary objects (for tests of the module frame).
NYX_API std::size_t NyxDynLinkLibraryCount();

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// CNYXUICommands: the registry of command bodies and enable blocks by name, with the file
// tag under which each file was merged or loaded.
//
// Invariant: a name occurs once per table and the first registration wins; every body and
// block owns its own document and carries "*DynamicAdd" with its file tag. Lookups hand out
// pointers that stay owned by the registry until their entry is removed. Used from one
// thread at a time; takes no locks.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "config/NYXUICommandBody.h"
#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommandItem.h"
#include "platform/CString.h"

class CNYXUICommands {
public:
    CNYXUICommands();
    virtual ~CNYXUICommands();
    CNYXUICommands(const CNYXUICommands&) = delete;
    CNYXUICommands& operator=(const CNYXUICommands&) = delete;

    // Merges a command file's "Commands" and "Enable". An empty `fileTag` is replaced with a
    // new UUID text first. 0; NYX_E_FILE_NOT_EXIST; or the code of a CNYXException raised
    // while reading or registering.
    HRESULT MergeCommandFile(const CString& path, std::wstring& fileTag);
    // Loads an enable-block file's "Enable"; the tag is a copy.
    HRESULT LoadEnableBlock(const CString& path, std::wstring fileTag);
    // Removes every entry registered under the tag; always 0.
    HRESULT RemoveCommandFile(const std::wstring& fileTag);
    // 0 when the path was merged or loaded (and removes what it registered), 1 when not.
    HRESULT RemoveCommandFile(const CString& path);

    HRESULT GetExecutionProcedureBodies(const std::wstring& name, std::list<CProcedureBody*>& bodies) const;
    HRESULT GetExecutionProcedureBodies(CNYXUICommandItem* item, std::list<CProcedureBody*>& bodies) const;
    HRESULT GetCustomProcedureBodies(const std::wstring& name, std::list<CProcedureBody*>& bodies) const;
    HRESULT GetCustomProcedureBodies(CNYXUICommandItem* item, std::list<CProcedureBody*>& bodies) const;
    HRESULT GetEnableItemName(CNYXUICommandItem* item, CString& name) const;
    HRESULT GetEnableBlock(std::wstring name, CNYXUICommandEnableBlock*& block);
    HRESULT GetEnbaleItemObject(const std::wstring& blockName, CNYXUICommandEnableBlock*& block) const;
    HRESULT GetEnbaleItemObject(CNYXUICommandItem* item, CNYXUICommandEnableBlock*& block) const;
    HRESULT GetChildEnableBlock(CNYXUICommandEnableItemBlock* item, CNYXUICommandEnableBlock*& block) const;
    std::map<std::wstring, CNYXUICommandEnableBlock*> GetAllEnableBlock();

    // Read-only views for tools: the registered command names in key order, the body of a
    // command (null when not registered), and the texts of the load warnings so far
    // (duplicate names formatted from the string table, entries that are not objects).
    std::vector<std::wstring> GetCommandNames() const;
    const CNYXUICommandBody* FindCommandBody(const std::wstring& name) const;
    const std::vector<std::wstring>& GetLoadWarnings() const noexcept { return m_vecLoadWarnings; }

private:
    std::map<std::wstring, std::wstring> m_mapFiles;
    std::map<std::wstring, CNYXUICommandBody*> m_mapCommands;
    std::map<std::wstring, CNYXUICommandEnableBlock*> m_mapEnableBlocks;
    std::vector<std::wstring> m_vecLoadWarnings;
};

// CNYXUICommands: the registry of command bodies and enable blocks by name, with the file
// tag under which each file was merged or loaded.
//
// Invariant: a name occurs once per table and the first registration wins; every body and
// block is its declaration inside the document of the file that registered it (shared by
// the entries of that read of the file and freed with the last of them, or with the last
// procedure body made from one) and carries "*DynamicAdd" with its file tag. Lookups hand
// out pointers that stay owned by the registry until their entry is removed (merging other
// files moves no entry). Names are found through hash indexes over the UTF-8 names, rebuilt
// with every merge, load and removal. Used from one thread at a time; takes no locks.
//
// Live: between StartLive and the matching StopLive the registry is the picture of its files
// (config/LiveRegistry.h keeps, per name, which files declare it): Reload applies the files
// that changed in place, touching only the names they declare, and every engine sharing the
// registry sees the result.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/LoadWarning.h"
#include "config/NYXUICommandBody.h"
#include "config/RegistryChange.h"
#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommandItem.h"
#include "platform/CString.h"
#include "platform/StatusCodes.h"

class CNYXException;

namespace nyx_detail {
template <class T>
class CEntryTable;
enum class EMemberFate : std::uint8_t;
class CTagWriter;
class CLiveRegistry;
}

class NYX_API CNYXUICommands {
public:
    CNYXUICommands();
    virtual ~CNYXUICommands();
    CNYXUICommands(const CNYXUICommands&) = delete;
    CNYXUICommands& operator=(const CNYXUICommands&) = delete;

    // Merges a command file's "Commands" and then its "Enable". An empty `fileTag` is
    // replaced with a new UUID text first, so the caller learns the tag even when the merge
    // fails. A name already registered is skipped (first registration wins) and a member that
    // is not an object is skipped; both are recorded as load warnings. Result: 0;
    // NYX_E_FILE_NOT_EXIST (logged) when the path names no file; or the code of a
    // CNYXException raised while reading (the file is then not recorded).
    [[nodiscard]] HRESULT MergeCommandFile(const CString& path, std::wstring& fileTag);
    // Loads an enable-block file's "Enable" ("Commands" is not read); the tag is a copy, made
    // up when empty. A duplicate block name is logged at level 1 and skipped. Results as for
    // MergeCommandFile (a missing file writes the call-failure line).
    [[nodiscard]] HRESULT LoadEnableBlock(const CString& path, std::wstring fileTag);
    // Deletes every body and block registered under the tag (case-sensitive); pointers to
    // them become invalid. The file table is unchanged. Always 0.
    [[nodiscard]] HRESULT RemoveCommandFile(const std::wstring& fileTag);
    // When the path was merged or loaded: removes what was registered under every tag the
    // path was merged or loaded with, forgets the path (so the file can be merged again), and
    // forgets each other path none of whose tags is left; returns 0. Otherwise changes nothing
    // and returns 1 (S_FALSE).
    [[nodiscard]] HRESULT RemoveCommandFile(const CString& path);

    // ---- live reload ----------------------------------------------------------------------
    //
    // Makes the registry the picture of its files: the enable-block files `blockFiles` (in the
    // order discovery lists them), then the block files loaded by other calls and the command
    // files, each in the order it was first merged or loaded. Every file is read again and the
    // registry rebuilt as a new engine would build it from them, except that a file that
    // cannot be read or parsed is left out and does not stop the files after it. Pointers
    // handed out before become invalid. `change.files` lists the refused files. Each call
    // counts one user; on a registry that is live already it only counts (`change` empty).
    void StartLive(const std::vector<std::wstring>& blockFiles, CRegistryChange& change);
    // Ends one user's live mode; with the last user the registry keeps its content and drops
    // the bookkeeping of live mode. Nothing happens on a registry that is not live.
    void StopLive() noexcept;
    bool IsLive() const noexcept { return m_pLive != nullptr; }
    // Applies the files at `paths` as they are now (each read once; a path the registry does
    // not record is ignored), with `blockFiles` the enable-block files now listed, in listing
    // order (a block file listed for the first time is read; one no longer listed goes). After
    // it the registry holds what a new engine would build from the files, except that a file
    // that cannot be read or parsed keeps its last good content (never loaded: left out) and
    // is reported in `change.files` with its status and reason. Only the names the changed
    // files declare are touched: the entries of every other name stay where they are. Not
    // live: nothing happens.
    void Reload(const std::vector<std::wstring>& blockFiles, const std::vector<std::wstring>& paths,
                CRegistryChange& change);
    // The same, with `contents` beside `paths` (as long, or empty): contents[i], when not null,
    // is the whole bytes the caller has just read of paths[i] (a file watcher's read), which
    // are read in place of the file (CJsonReader::ReadUtf8 with the sections), so the registry
    // holds the very bytes the caller saw.
    void Reload(const std::vector<std::wstring>& blockFiles, const std::vector<std::wstring>& paths,
                const std::vector<std::shared_ptr<const std::string>>& contents, CRegistryChange& change);
    // The command files merged so far (refused ones included), in the order they were first
    // merged.
    std::vector<std::wstring> GetCommandFiles() const;
    // While live: `listener` is called with the path of each command file merged for the first
    // time (by any engine sharing the registry), after the merge; an empty listener removes
    // the one of `owner`. Listeners go with live mode.
    void SetMergeListener(const void* owner, std::function<void(const std::wstring& path)> listener);

    // Lookups. Out-arguments are written only where stated; otherwise they keep what the
    // caller put in them. Lists handed out hold new objects owned by the receiver; blocks
    // handed out stay owned by the registry.
    //
    // The command's "Procedures" as new bodies, replacing the list's nodes (the objects they
    // pointed to are not deleted). Empty name: 0, list untouched. Unknown name:
    // NYX_E_COMMAND_NOT_FOUND. A CNYXException of a malformed "Procedures" passes through.
    HRESULT GetExecutionProcedureBodies(const std::wstring& name, std::list<CProcedureBody*>& bodies) const;
    // As above by the item's command ID text; E_INVALIDARG for a null item or empty text.
    HRESULT GetExecutionProcedureBodies(CNYXUICommandItem* item, std::list<CProcedureBody*>& bodies) const;
    // The command's "CustomData" as new bodies; an unknown name is 0 with the list untouched.
    HRESULT GetCustomProcedureBodies(const std::wstring& name, std::list<CProcedureBody*>& bodies) const;
    // As above by item; E_INVALIDARG for a null item or empty command ID text.
    HRESULT GetCustomProcedureBodies(CNYXUICommandItem* item, std::list<CProcedureBody*>& bodies) const;
    // The command's "Enable" text when the command is registered and has one; 0 either way.
    // E_INVALIDARG for a null item or empty command ID text.
    [[nodiscard]] HRESULT GetEnableItemName(CNYXUICommandItem* item, CString& name) const;
    // The block that the command's "Enable" names, when both exist. Always 0.
    HRESULT GetEnableBlock(const std::wstring& name, CNYXUICommandEnableBlock*& block);
    // The block registered under the name, when there is one. Always 0.
    HRESULT GetEnbaleItemObject(const std::wstring& blockName, CNYXUICommandEnableBlock*& block) const;
    // The block that the item's command names in "Enable"; E_INVALIDARG for a null item.
    HRESULT GetEnbaleItemObject(CNYXUICommandItem* item, CNYXUICommandEnableBlock*& block) const;
    // The block that an item of kind ConditionEnable names in "Class", when registered; 0.
    // E_INVALIDARG for a null item; E_FAIL (logged at level 1) for an item of another kind.
    [[nodiscard]] HRESULT GetChildEnableBlock(CNYXUICommandEnableItemBlock* item, CNYXUICommandEnableBlock*& block) const;
    // The same for an item's rule as the evaluation reads it (CNYXUICommandEnableItemBlock::
    // NyxReadEnableItemRule): the block named by the "Class" bytes inside the item's document, with no
    // object made and no conversion; the log line of an item of another kind is the same.
    [[nodiscard]] HRESULT GetChildEnableBlock(const CNYXUICommandEnableItemBlock::Rule& rule,
                                              CNYXUICommandEnableBlock*& block) const;
    // A copy of the enable-block table; the blocks stay owned by the registry.
    std::map<std::wstring, CNYXUICommandEnableBlock*> GetAllEnableBlock();

    // Read-only views for tools: the registered command names in key order, the body of a
    // command (null when not registered), and the load warnings so far, in the order they
    // arose (a refused file with the reader's place and reason, a document that is not an
    // object, duplicate names, entries that are not objects); while live, those of the files'
    // current versions, file by file in rank order, a refused file's refusal first.
    std::vector<std::wstring> GetCommandNames() const;
    // The registered enable-block names in key order.
    std::vector<std::wstring> GetEnableBlockNames() const;
    // Calls `visit` with each registered command's name and body, in key order, without
    // making a list of them first (a registry may hold millions). The registry must not be
    // changed during the walk.
    void ForEachCommand(const std::function<void(const std::wstring& name, const CNYXUICommandBody& body)>& visit) const;
    const CNYXUICommandBody* FindCommandBody(const std::wstring& name) const;
    // Calls `visit` with each registered command's name (its UTF-8 bytes inside the body's
    // document) and body in declaration order: the files in the order they were merged, the
    // commands of one file in the order its "Commands" member lists them. A name declared
    // again is where its first registration put it. The registry must not be changed during
    // the walk.
    void ForEachCommandInDeclarationOrder(
        const std::function<void(std::string_view utf8Name, const CNYXUICommandBody& body)>& visit) const;

    // Lookups by UTF-8 name: the bytes must equal the name as the file declares it (the
    // wide lookups above convert their name once and then look up the same way; a wide text
    // holding a value that is no Unicode scalar value names nothing). Each is one hash
    // lookup; null when nothing is registered under the name. The pointers are owned by the
    // registry, as above.
    //
    // The command registered as `utf8Name`.
    const CNYXUICommandBody* FindCommandBody(std::string_view utf8Name) const noexcept;
    // The enable block registered as `utf8Name`.
    CNYXUICommandEnableBlock* FindEnableBlock(std::string_view utf8Name) const noexcept;
    // The block that the command's "Enable" names, when both exist (GetEnableBlock's answer).
    CNYXUICommandEnableBlock* FindCommandEnableBlock(std::string_view utf8CommandName) const;
    const std::vector<CLoadWarning>& GetLoadWarningRecords() const noexcept { return m_vecLoadWarnings; }
    // The load warnings as the texts people see (CLoadWarning::Text), in the same order.
    std::vector<std::wstring> GetLoadWarnings() const;
    // The path of the file that registered `entry` (a body or block of this registry), as
    // the caller of the merge or load gave it; empty when no recorded file carries its tag.
    std::wstring GetSourceFile(const CJsonObject& entry) const;
    // The same path in place: a pointer into the file table (null when no recorded file
    // carries the tag), valid while GetGeneration() stays the same.
    const std::wstring* FindSourceFile(const CJsonObject& entry) const noexcept;
    // The registry's state: a number taken anew from one process-wide count when the registry
    // is made and on entry to and return from every call that can change its entries or file
    // tables (merge, load, removal, live start, reload and stop). No two states of any
    // registries share a number, so what was computed from a registry in one state (a
    // refresh plan's resolved blocks, a block's normalised file) may be kept under its number
    // and is current exactly while the number stays the same.
    std::uint64_t GetGeneration() const noexcept { return m_nGeneration; }

private:
    // The warnings a section records for a duplicate name and for an entry that is no object.
    struct SectionWarnings {
        LoadWarningCode duplicate;
        LoadWarningCode notObject;
    };
    // The file whose entries are being registered: its document, which the entries share,
    // and the writer of its tag.
    struct EntryFile {
        JsonDocumentPtr document;
        nyx_detail::CTagWriter& tags;
    };
    // Registers each member of the file's object member `section` into `table` under the tag,
    // writing the tag into each registered declaration, then records the warnings of the
    // members skipped. The entries of a section are inserted all together or not at all.
    template <class T>
    void RegisterSection(const char* section, nyx_detail::CEntryTable<T>& table, const EntryFile& file,
                         const std::wstring& filePath, const SectionWarnings& warnings, bool logDuplicates);
    // Tags the members that `fates` registers, makes their entries in name (`order`) order
    // and hands them to the table.
    template <class T>
    void RegisterPlanned(JsonValue& members, const std::vector<rapidjson::SizeType>& order,
                         const std::vector<nyx_detail::EMemberFate>& fates, std::size_t registered,
                         nyx_detail::CEntryTable<T>& table, const EntryFile& file);
    // Reads a file and registers its "Enable" and, for a command file, its "Commands" under
    // the tag, then records the path. 0, or the code of a CNYXException raised meanwhile.
    [[nodiscard]] HRESULT RegisterFile(const std::wstring& filePath, const std::wstring& fileTag, bool commandFile);
    // Records a load warning when a file's document is not a JSON object.
    void WarnIfNotObject(const CJsonObject& file, const std::wstring& filePath);
    // Records why a file was refused, with the reader's place and reason when it has them.
    void AddRefusalWarning(const CNYXException& exception, const std::wstring& filePath);
    // The warning that tells why a file was refused.
    static CLoadWarning RefusalWarning(const CNYXException& exception, const std::wstring& filePath);
    // Records the path in the file tables and, the first time, in the merge order.
    void RecordFile(const std::wstring& filePath, const std::wstring& fileTag, bool commandFile);
    // Forgets the path in the file tables and the merge order.
    void ForgetFile(const std::wstring& filePath);
    friend class nyx_detail::CLiveRegistry;

    // The file table: each path with the tag of its first merge or load.
    std::map<std::wstring, std::wstring> m_mapFiles;
    // Beside it, every tag each recorded path was merged or loaded with, in first-use order.
    std::map<std::wstring, std::vector<std::wstring>> m_mapFileTags;
    // The command and enable-block tables (config/EntryTable.h, internal to the library).
    std::unique_ptr<nyx_detail::CEntryTable<CNYXUICommandBody>> m_tabCommands;
    std::unique_ptr<nyx_detail::CEntryTable<CNYXUICommandEnableBlock>> m_tabEnableBlocks;
    std::vector<CLoadWarning> m_vecLoadWarnings;
    // Every recorded file in the order it was first merged or loaded, with whether it was
    // merged as a command file.
    // (A file whose every merge was refused is in it too, and in m_setRefusedFiles.)
    std::vector<std::pair<std::wstring, bool>> m_vecFileOrder;
    std::set<std::wstring> m_setRefusedFiles;
    // Every registered command body in declaration order; the same bodies as the command
    // table's, kept in step with it by every merge and removal (while live, made again on
    // first use after a reload).
    mutable std::vector<const CNYXUICommandBody*> m_vecCommandOrder;
    // Live mode's bookkeeping; null when the registry is not live.
    std::unique_ptr<nyx_detail::CLiveRegistry> m_pLive;
    // See GetGeneration; a ChangeScope (NYXUICommands.cpp) around each changing call takes a
    // new number on entry and on return.
    std::uint64_t m_nGeneration = 0;
    class ChangeScope;
};

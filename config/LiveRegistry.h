// CLiveRegistry: the bookkeeping of a live registry: its files by rank with their last good
// documents, and per name which files declare it, so that a reload touches only the names of
// the files it reads.
//
// Invariant: the sources are in rank order (the enable-block folders' files in listing order,
// then the block files loaded by other calls, then the command files, each in the order they
// were first loaded or merged); each name's declarations are in (rank, member) order; the
// registry's tables hold, for each name, its first declaration that is an object. Between
// two calls nothing changes. Exists only while the registry is live, so the registry that is
// not live pays nothing for it. Used from one thread at a time, with its registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/LoadWarning.h"
#include "config/NameBook.h"
#include "config/RegistryChange.h"
#include "host/JsonObject.h"
#include "platform/StatusCodes.h"

class CNYXUICommands;

namespace nyx_detail {

template <class T>
class CEntryTable;

class CLiveRegistry {
public:
    explicit CLiveRegistry(CNYXUICommands& registry);
    ~CLiveRegistry();
    CLiveRegistry(const CLiveRegistry&) = delete;
    CLiveRegistry& operator=(const CLiveRegistry&) = delete;

    // Rebuilds the registry from `blockFiles` and the files it recorded (CNYXUICommands::
    // StartLive); the refused files go into `change.files`.
    void Start(const std::vector<std::wstring>& blockFiles, CRegistryChange& change);
    void AddUser() noexcept { ++m_uUsers; }
    // True when that was the last user.
    bool RemoveUser() noexcept { return --m_uUsers == 0; }

    // CNYXUICommands::Reload.
    void Reload(const std::vector<std::wstring>& blockFiles, const std::vector<std::wstring>& paths,
                const std::vector<std::shared_ptr<const std::string>>& contents, CRegistryChange& change);
    // A merge (command file) or load (block file) of an existing file while live: a file the
    // registry knows is read again; a new one takes the last rank of its kind (and is kept,
    // to be watched, even when it is refused). `fileTag` becomes the file's tag. 0 or the
    // reader's status.
    HRESULT Merge(const std::wstring& path, std::wstring& fileTag, bool commandFile);
    // Drops the file at `path` (every file under `fileTag`) with its entries.
    void RemovePath(const std::wstring& path);
    void RemoveTag(const std::wstring& fileTag);
    // Makes the registry's declaration order again when a reload changed it.
    void RefreshCommandOrder() const;
    // The command files, in rank order (refused ones included).
    std::vector<std::wstring> CommandFiles() const;
    void SetMergeListener(const void* owner, std::function<void(const std::wstring& path)> listener);

private:
    // The sections: "Commands" (command files only) and "Enable".
    static constexpr std::size_t kSections = 2;
    struct SSource;
    // One member of a section of a source's document.
    struct SDeclaration {
        SSource* source;
        std::uint32_t member;
        JsonValue* value;
        // A hash of what the declaration says (DeclarationHash), or 0 when a hash cannot tell.
        std::uint64_t hash;
    };
    // One name's declarations in (rank, member) order: one (as most names have) held in
    // place, so that booking it reads no other memory; two or more in a vector.
    class CDeclarations {
    public:
        bool empty() const noexcept { return m_uSize == 0; }
        const SDeclaration* begin() const noexcept { return m_uSize <= 1 ? &m_first : m_vecMore.data(); }
        const SDeclaration* end() const noexcept { return begin() + m_uSize; }
        // Adds `declaration` at its place in (rank, member) order.
        void Insert(const SDeclaration& declaration);
        // Removes every declaration of `source`.
        void RemoveSource(const SSource* source) noexcept;

    private:
        SDeclaration m_first{};                // the only one, when there is one
        std::vector<SDeclaration> m_vecMore;  // all of them, when there are more
        std::uint32_t m_uSize = 0;
    };
    // One name's declarations, and the last pass that touched it.
    struct SName {
        CDeclarations declarations;
        // The table's entry of the name (a CNYXUICommandBody or CNYXUICommandEnableBlock by
        // section); null when it has none.
        CJsonObject* entry = nullptr;
        union {
            // With an entry: the hash of the declaration it is made on.
            std::uint64_t entryHash = 0;
            // Without one: the table's slot the name left, for it to take back when it comes.
            SEntrySlot slot;
        };
        std::uint64_t pass = 0;
        // Counted among the names no file declares (m_uUndeclared).
        bool undeclared = false;
    };
    using NameBook = CNameBook<SName>;
    // What one reload has done so far: the documents it replaced (kept until it ends, since
    // old entries live in them), the names touched per section (each once), and the files
    // read.
    struct SPass {
        std::uint64_t number = 0;
        std::vector<JsonDocumentPtr> retired;
        std::vector<NameBook::value_type*> touched[kSections];
        std::vector<std::pair<std::uint64_t, CRegistryFileResult>> files;
        bool changed = false;
    };

    SSource* Find(const std::wstring& path) const;
    SSource& Insert(std::unique_ptr<SSource> source);
    // Reads the source's file (parses `content`, when not null, as its bytes just read): S_OK
    // with the document, tagged; NYX_E_FILE_NOT_EXIST when no file is there; otherwise the
    // reader's status, with the refusal recorded in the source.
    HRESULT Read(SSource& source, JsonDocumentPtr& document, const std::string* content = nullptr) const;
    // Reads the source and applies what it found, recording the file's outcome in `pass`.
    void Refresh(SSource& source, SPass& pass, const std::string* content = nullptr);
    // Replaces the source's document (null: none) and its declarations.
    void Apply(SSource& source, JsonDocumentPtr document, SPass& pass);
    // Drops a source with its entries (the pass must be finished before it ends).
    void Drop(SSource& source, SPass& pass);
    void Erase(SSource& source);
    // Brings the tables, the warnings and the order to the declarations, and fills `change`.
    void Finish(SPass& pass, CRegistryChange& change);
    // Brings one section's table and warnings to the touched names' declarations; the names
    // declared otherwise go to `changedNames`, sorted (the book's own, valid until a sweep).
    template <class T>
    void FinishSection(std::size_t section, CEntryTable<T>& table, const std::vector<NameBook::value_type*>& touched,
                       std::vector<std::string_view>& changedNames);
    // Lets the names no file declares leave the book once they are many.
    void SweepBook(std::size_t section, const std::vector<NameBook::value_type*>& touched);
    // A new pass, numbered.
    SPass NewPass() { SPass pass; pass.number = ++m_uPasses; return pass; }
    // The fates of the declarations of one name: the warnings of the ones not registered.
    void UpdateWarnings(std::size_t section, const CDeclarations& declarations);
    void GatherWarnings();
    // Renumbers the enable-block folders' files by `blockFiles`, adds the new ones (to
    // `added`) and returns the ones no longer listed.
    std::vector<SSource*> RankBlockFiles(const std::vector<std::wstring>& blockFiles, std::vector<SSource*>& added);

    CNYXUICommands& m_registry;
    std::size_t m_uUsers = 1;
    std::vector<std::unique_ptr<SSource>> m_vecSources;  // in rank order
    std::unordered_map<std::wstring, SSource*> m_mapSources;
    // Per section, every declared name's declarations, and names no file declares any more
    // until the book is swept (the entries stay where they are while others come and go, so
    // sources keep pointers to them).
    NameBook m_mapDeclarations[kSections];
    // Per section, how many names of the book no file declares.
    std::size_t m_uUndeclared[kSections] = {};
    std::uint64_t m_uPasses = 0;
    std::uint64_t m_uNextSequence = 0;
    mutable bool m_bOrderStale = false;
    std::vector<std::pair<const void*, std::function<void(const std::wstring&)>>> m_vecListeners;
};

}  // namespace nyx_detail

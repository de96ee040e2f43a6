// CSourceFileCache: a few entries per thread of the source of a block, and the lexical
// folding of a path.
#include "engine/SourceFileCache.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <filesystem>

#include "config/TagWriter.h"
#include "platform/TextConvert.h"

namespace {

// Whether `path` has nothing to fold: no "." or ".." step and no empty step but at its ends
// (most paths are written so, and the test is far cheaper than folding).
bool IsNormalPath(const std::wstring& path) noexcept
{
    // From step to step: each separator is found by the library's search, and only the first
    // two units of a step are looked at.
    const wchar_t* const begin = path.data();
    const wchar_t* const end = begin + path.size();
    for (const wchar_t* step = begin;;) {
        const wchar_t* const slash = std::wmemchr(step, L'/', static_cast<std::size_t>(end - step));
        const std::size_t length = static_cast<std::size_t>((slash ? slash : end) - step);
        if (length == 0 && step != begin && slash) return false;
        if (length != 0 && length <= 2 && step[0] == L'.' && (length == 1 || step[1] == L'.')) return false;
        if (!slash) return true;
        step = slash + 1;
    }
}

// Folds `path` in place, as written, with "." and ".." steps folded away; links are not
// followed.
void Normalise(std::wstring& path)
{
    if (path.empty() || IsNormalPath(path)) return;
    path = std::filesystem::path(path).lexically_normal().wstring();
}

// The entries of one thread, replaced in turn: a check names one block's file, an
// explanation those of the few blocks it reaches.
struct Entries {
    struct Entry {
        std::uint64_t generation = 0;  // 0: empty (no registry state has number 0)
        const CJsonObject* entry = nullptr;
        CSourceFileCache::Source source;
    };
    static constexpr std::size_t kCount = 8;
    std::array<Entry, kCount> entries;
    std::size_t next = 0;
};

}  // namespace

const CSourceFileCache::Source& CSourceFileCache::Of(const CNYXUICommands& registry, const CJsonObject& entry)
{
    thread_local Entries kept;
    const std::uint64_t generation = registry.GetGeneration();
    for (const Entries::Entry& known : kept.entries)
        if (known.generation == generation && known.entry == &entry) return known.source;
    Entries::Entry& made = kept.entries[kept.next];
    kept.next = (kept.next + 1) % Entries::kCount;
    // Emptied first: should a text not fit in memory, the entry names nothing.
    made.generation = 0;
    made.entry = nullptr;
    // The tag as the entry's string member reads, converted from its UTF-8 text in place.
    if (const JsonValue* value = entry.GetValue())
        Utf8ToWide(CJsonObject::StringView(CJsonObject::FindMemberUtf8(*value, nyx_detail::kFileTagMemberUtf8)).second,
                   made.source.fileTag);
    else
        made.source.fileTag.clear();
    if (const std::wstring* file = registry.FindSourceFile(entry)) {
        made.source.normalFile.assign(*file);
        Normalise(made.source.normalFile);
    } else {
        made.source.normalFile.clear();
    }
    made.generation = generation;
    made.entry = &entry;
    return made.source;
}

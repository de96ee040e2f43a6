// CEntryTable: the registry's table of command bodies or enable blocks by name: the entries
// held by value in one block per registered section, a sorted vector of pointers to them, and
// a hash index over their UTF-8 names.
//
// Invariant: every entry is made on the object of a member of its file's document (its
// declaration) and its name is that member's name, so a name costs nothing beyond the
// document. Each name occurs once and the index names every slot that holds an entry. The
// slots are sorted by name as UTF-8 bytes (the order of code points, which is the order
// std::wstring gives the same names), except after live reloads, which leave holes where names
// went and put the names that came in an unsorted tail, until those loose slots are an eighth
// of the table and the slots are sorted again; walks give name order all the same, and nothing
// is kept for a lookup between calls. An entry replaced under its name keeps its slot and
// index place. An entry stays where it was made until it is removed, so pointers to it stay
// valid while other entries come and go. Used from one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/JsonObject.h"
#include "platform/TextConvert.h"

namespace nyx_detail {

// The UTF-8 bytes of a string value, which a member name always is.
inline std::string_view NameBytes(const JsonValue& name) noexcept
{
    return std::string_view(name.GetString(), name.GetStringLength());
}

// A member name as wide text.
inline std::wstring WideName(const JsonValue& name)
{
    std::wstring text;
    Utf8ToWide(NameBytes(name), text);
    return text;
}

// The member name of the declaration an entry was made on: the member holds the name and
// then the value, and the entry refers to the value.
inline const JsonValue& DeclaredName(const JsonValue& declaration) noexcept
{
    using Member = JsonValue::Member;
    static_assert(std::is_standard_layout<Member>::value, "a member must be name then value");
    const auto* value = reinterpret_cast<const unsigned char*>(&declaration);
    return reinterpret_cast<const Member*>(value - offsetof(Member, value))->name;
}
inline const JsonValue& DeclaredName(const CJsonObject& entry) noexcept { return DeclaredName(*entry.GetValue()); }

// The UTF-8 form of a wide name into `utf8`, which has room for 4 bytes per wide value;
// returns the length, or -1 when a wide value is no Unicode scalar value (a surrogate, or past
// U+10FFFF), which no member name can hold.
inline std::ptrdiff_t WideNameToUtf8(std::wstring_view wide, char* utf8) noexcept
{
    char* out = utf8;
    for (const wchar_t unit : wide) {
        const auto c = static_cast<std::uint32_t>(unit);
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) return -1;
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            return -1;
        }
    }
    return out - utf8;
}

// The same into a string; false for a wide value that is no Unicode scalar value.
inline bool WideNameToUtf8(std::wstring_view wide, std::string& utf8)
{
    utf8.resize(wide.size() * 4);
    const std::ptrdiff_t length = WideNameToUtf8(wide, &utf8[0]);
    if (length < 0) return false;
    utf8.resize(static_cast<std::size_t>(length));
    return true;
}

// Calls `use(utf8)` with the UTF-8 form of a wide name, made on the stack when it is short,
// and returns its answer; `refused` when a wide value is no Unicode scalar value.
template <class Use, class Answer>
Answer WithUtf8Name(std::wstring_view wide, Answer refused, Use&& use)
{
    constexpr std::size_t kShortName = 64;
    if (wide.size() <= kShortName) {
        char bytes[kShortName * 4];
        const std::ptrdiff_t length = WideNameToUtf8(wide, bytes);
        if (length < 0) return refused;
        return use(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
    std::string utf8;
    if (!WideNameToUtf8(wide, utf8)) return refused;
    return use(std::string_view(utf8));
}

// The hash of a name for the indexes, eight bytes at a step (a multiply and a fold each), so
// that the generated names of large files, which share long prefixes, cost a few steps; the
// last step folds the high bits into the low ones, which pick the place.
inline std::size_t NameHash(std::string_view name) noexcept
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const auto step = [](std::uint64_t hash, std::uint64_t word) noexcept {
        hash = (hash ^ word) * kMultiplier;
        return hash ^ (hash >> 32);
    };
    std::uint64_t hash = (name.size() + 1) * kMultiplier;
    const char* bytes = name.data();
    std::size_t left = name.size();
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        hash = step(hash, word);
    }
    if (left != 0) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < left; ++i) word |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        hash = step(hash, word);
    }
    return static_cast<std::size_t>(step(hash, 0));
}

// Where a live reload's table held a name that went: its slot, while the slots have not moved
// since (the table's layout then), so that the name coming back takes that slot again.
// Plain data (zero when value-initialized: no slot), so that it can share room with a hash.
struct SEntrySlot {
    std::uint32_t slot;  // the position plus one; 0: none
    std::uint32_t layout;
};

template <class T>
class CEntryTable {
public:
    // The entries of one registered section, made in name order in one block of room for
    // `capacity` of them, handed to the table by Merge. Until then it owns them and destroys
    // them when it goes.
    class CSectionEntries {
    public:
        explicit CSectionEntries(std::size_t capacity)
            : m_pEntries(static_cast<T*>(::operator new(capacity * sizeof(T), std::align_val_t(alignof(T)))))
        {
        }
        ~CSectionEntries() { Release(); }
        CSectionEntries(const CSectionEntries&) = delete;
        CSectionEntries& operator=(const CSectionEntries&) = delete;

        // Makes the next entry on the declaration `value` (the value of a member of the
        // section) inside `document`; entries come in name order, no more than the capacity.
        T* Add(const JsonDocumentPtr& document, JsonValue* value)
        {
            T* entry = new (m_pEntries + m_uCount) T(document, value);
            ++m_uCount;
            return entry;
        }
        std::size_t Size() const noexcept { return m_uCount; }

    private:
        friend class CEntryTable;
        void Release() noexcept
        {
            if (!m_pEntries) return;
            for (std::size_t i = 0; i < m_uCount; ++i) m_pEntries[i].~T();
            ::operator delete(m_pEntries, std::align_val_t(alignof(T)));
            m_pEntries = nullptr;
        }

        T* m_pEntries;
        std::size_t m_uCount = 0;
    };

    CEntryTable() = default;
    ~CEntryTable() { Clear(); }
    CEntryTable(const CEntryTable&) = delete;
    CEntryTable& operator=(const CEntryTable&) = delete;

    std::size_t Size() const noexcept { return m_uLive; }

    // The entry named by exactly these UTF-8 bytes, or null.
    T* Find(std::string_view name) const noexcept
    {
        const std::size_t slot = FindSlot(name);
        return slot == npos ? nullptr : m_vecSlots[slot];
    }

    // The entry named by the wide text (converted once), or null.
    T* Find(std::wstring_view name) const
    {
        return WithUtf8Name(name, static_cast<T*>(nullptr), [this](std::string_view utf8) { return Find(utf8); });
    }

    // Calls visit(name, entry) for every entry in name order. The loose slots of live reloads
    // (holes and the unsorted tail) are walked in order beside the sorted ones: the tail, which
    // is a small part of the table, is sorted for the walk.
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        const auto sortedEnd = m_vecSlots.begin() + static_cast<std::ptrdiff_t>(m_uSorted);
        if (IsCompact()) {
            for (auto it = m_vecSlots.begin(); it != sortedEnd; ++it) visit(DeclaredName(**it), **it);
            return;
        }
        std::vector<T*> tail;
        tail.reserve(m_vecSlots.size() - m_uSorted);
        for (auto it = sortedEnd; it != m_vecSlots.end(); ++it)
            if (*it) tail.push_back(*it);
        std::sort(tail.begin(), tail.end(), EntryLess);
        auto next = tail.begin();
        for (auto it = m_vecSlots.begin(); it != sortedEnd; ++it) {
            if (!*it) continue;
            for (; next != tail.end() && EntryLess(*next, *it); ++next) visit(DeclaredName(**next), **next);
            visit(DeclaredName(**it), **it);
        }
        for (; next != tail.end(); ++next) visit(DeclaredName(**next), **next);
    }

    // Destroys every entry for which `remove(entry)` holds and drops its slot.
    template <class Remove>
    void EraseIf(Remove&& remove)
    {
        Compact();
        auto kept = m_vecSlots.begin();
        for (auto it = m_vecSlots.begin(); it != m_vecSlots.end(); ++it) {
            if (remove(static_cast<const T&>(**it))) Destroy(*it);
            else *kept++ = *it;
        }
        if (kept == m_vecSlots.end()) return;
        m_vecSlots.erase(kept, m_vecSlots.end());
        m_uSorted = m_uLive = m_vecSlots.size();
        ++m_uLayout;
        if (m_vecSlots.empty()) std::vector<T*>().swap(m_vecSlots);
        // A smaller index when one can be had; the one there is serves otherwise.
        std::vector<std::uint32_t> index;
        try {
            index.resize(IndexCapacity(m_vecSlots.size()));
        } catch (const std::bad_alloc&) {
            index.swap(m_vecIndex);
        }
        FillIndex(index);
        m_vecIndex.swap(index);
    }

    // Takes over `added`, whose entries are in name order and none of whose names the table
    // holds. On an allocation failure the table holds the same entries and they stay with
    // `added`.
    void Merge(CSectionEntries& added)
    {
        if (added.Size() == 0) return;
        Compact();
        const std::size_t total = m_vecSlots.size() + added.Size();
        if (total >= UINT32_MAX) throw std::bad_alloc();
        std::vector<std::uint32_t> index(IndexCapacity(total));
        m_vecBlocks.reserve(m_vecBlocks.size() + 1);
        m_vecSlots.reserve(total);
        // Nothing below allocates or raises.
        const auto middle = static_cast<std::ptrdiff_t>(m_vecSlots.size());
        for (std::size_t i = 0; i < added.Size(); ++i) m_vecSlots.push_back(added.m_pEntries + i);
        std::inplace_merge(m_vecSlots.begin(), m_vecSlots.begin() + middle, m_vecSlots.end(), EntryLess);
        m_uSorted = m_uLive = m_vecSlots.size();
        ++m_uLayout;
        const Block block{added.m_pEntries, added.m_uCount};
        m_vecBlocks.insert(std::upper_bound(m_vecBlocks.begin(), m_vecBlocks.end(), block, BlockBefore), block);
        added.m_pEntries = nullptr;
        FillIndex(index);
        m_vecIndex.swap(index);
    }

    // Makes `entry` (an entry of this table) the entry of the declaration `value` inside
    // `document`, which has the same name: the entry stays at its address, in its slot and
    // index place. Nothing allocates.
    static void Rebind(T* entry, const JsonDocumentPtr& document, JsonValue* value) noexcept
    {
        entry->~T();
        new (entry) T(document, value);
    }

    // One change of a reload: the entry now registered under `name`, or null when the name
    // goes. The entries named are made in `made`.
    // `heldKnown` tells that the caller knows what the table holds under the name: `held`
    // (null: nothing), so that no lookup is made for it.
    // `slot`: for a name that comes, where it was when it went (the `slot` that change gave
    // back), taken again while it is still the hole the name left and the slots have not moved
    // since; for a name that goes, set to where it was.
    struct Change {
        std::string_view name;
        T* entry;
        T* held = nullptr;
        bool heldKnown = false;
        SEntrySlot slot{};
    };
    // Applies `changes` (each name once, in any order) in one step and takes over `made`, whose
    // entries the non-null changes name: a name the table holds gets its new entry in the same
    // slot and index place (its old entry is destroyed); a name it does not hold takes back
    // the hole it left (by its change's slot) or is added at the end of the slots, past the
    // sorted ones, and a null change leaves a hole in the name's slot and marks its index
    // place gone; each is one probe of the index, so no other
    // entry is read and the work is proportional to the changes. Once the loose slots (holes
    // and the unsorted tail) make up more than an eighth of the table, the slots are sorted
    // again and the index renumbered in one pass (so a walk sorts a small tail at most); an
    // index that must grow, or whose names and places gone would leave less than a quarter of
    // it empty, is filled again from every name. On an allocation failure the table holds the same entries and
    // they stay with `made`.
    void Update(CSectionEntries& made, std::vector<Change>& changes)
    {
        std::vector<std::pair<std::size_t, T*>> replaced;          // slot, new entry
        std::vector<std::pair<T*, std::size_t>> added;             // entry, its name's hash
        std::vector<std::pair<std::size_t, std::size_t>> removed;  // slot, index place
        std::vector<std::size_t> refilled;                         // changes taking their hole back
        // Each name is hashed once; the probes' first places are asked for together, so that
        // their misses overlap.
        std::vector<std::size_t> hashes(changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            hashes[i] = Hash(changes[i].name);
            if (!m_vecIndex.empty()) __builtin_prefetch(&m_vecIndex[hashes[i] & (m_vecIndex.size() - 1)]);
        }
        // Then the slots those first places name, for the probes that compare slots, and the
        // holes the names that come back left.
        if (!m_vecIndex.empty())
            for (std::size_t i = 0; i < changes.size(); ++i) {
                const Change& change = changes[i];
                if (change.entry && change.slot.slot != 0 && change.slot.slot <= m_vecSlots.size())
                    __builtin_prefetch(&m_vecSlots[change.slot.slot - 1]);
                if (!change.heldKnown || !change.held) continue;
                const std::uint32_t number = m_vecIndex[hashes[i] & (m_vecIndex.size() - 1)];
                if (number != 0 && number != kGone) __builtin_prefetch(&m_vecSlots[number - 1]);
            }
        for (std::size_t i = 0; i < changes.size(); ++i) {
            Change& change = changes[i];
            const std::size_t place =
                change.heldKnown ? FindPlaceOf(hashes[i], change.held) : FindPlace(hashes[i], change.name);
            if (place == npos) {
                if (change.entry && TakesHoleBack(change)) refilled.push_back(i);
                else if (change.entry) added.emplace_back(change.entry, hashes[i]);
            } else if (change.entry) {
                replaced.emplace_back(m_vecIndex[place] - 1, change.entry);
            } else {
                removed.emplace_back(m_vecIndex[place] - 1, place);
                change.slot = {m_vecIndex[place], m_uLayout};
            }
        }
        // One hole for one name: should two changes name the same, the later is added.
        std::sort(refilled.begin(), refilled.end(),
                  [&changes](std::size_t a, std::size_t b) { return changes[a].slot.slot < changes[b].slot.slot; });
        for (std::size_t i = 1; i < refilled.size(); ++i)
            if (changes[refilled[i]].slot.slot == changes[refilled[i - 1]].slot.slot)
                added.emplace_back(changes[refilled[i]].entry, hashes[refilled[i]]);
        refilled.erase(std::unique(refilled.begin(), refilled.end(),
                                   [&changes](std::size_t a, std::size_t b) {
                                       return changes[a].slot.slot == changes[b].slot.slot;
                                   }),
                       refilled.end());
        const std::size_t live = m_uLive + added.size() + refilled.size() - removed.size();
        std::vector<std::uint32_t> index;  // a grown index, when one is needed
        if (!added.empty()) {
            if (m_vecSlots.size() + added.size() >= UINT32_MAX) throw std::bad_alloc();
            // The tail grows by an eighth at a time, so that small changes do not copy the slots.
            const std::size_t needed = m_vecSlots.size() + added.size();
            if (m_vecSlots.capacity() < needed) m_vecSlots.reserve(std::max(needed, needed + needed / 8));
        }
        // An index that is too small, or whose places marked gone would leave less than a
        // quarter empty, is filled again.
        const std::size_t taken = live + removed.size() + m_uGone;  // places taken after, at most
        if ((!added.empty() || !refilled.empty() || !removed.empty()) &&
            (m_vecIndex.size() < IndexCapacity(live) || taken > m_vecIndex.size() - m_vecIndex.size() / 4))
            index.resize(IndexCapacity(live));
        if (made.m_pEntries && made.m_uCount != 0) m_vecBlocks.reserve(m_vecBlocks.size() + 1);
        // Nothing below allocates or raises.
        for (const auto& change : replaced) {
            Destroy(m_vecSlots[change.first]);
            m_vecSlots[change.first] = change.second;
        }
        // A removed name's place is marked gone, so that the probes passing it go on; nothing
        // else in the index moves, so the places found above stay right.
        if (index.empty())
            for (const auto& slotAndPlace : removed) {
                m_vecIndex[slotAndPlace.second] = kGone;
                ++m_uGone;
            }
        for (const auto& slotAndPlace : removed) {
            Destroy(m_vecSlots[slotAndPlace.first]);
            m_vecSlots[slotAndPlace.first] = nullptr;
        }
        m_uLive = live;
        for (const std::size_t i : refilled) {
            const std::size_t slot = changes[i].slot.slot - std::size_t(1);
            m_vecSlots[slot] = changes[i].entry;
            if (index.empty()) InsertIntoIndex(slot, hashes[i]);
        }
        for (const auto& entryAndHash : added) {
            m_vecSlots.push_back(entryAndHash.first);
            if (index.empty()) InsertIntoIndex(m_vecSlots.size() - 1, entryAndHash.second);
        }
        if (!index.empty()) {
            FillIndex(index);
            m_vecIndex.swap(index);
        }
        if (m_uLive == 0) Clear();
        if (made.m_pEntries && made.m_uCount != 0) {
            const Block block{made.m_pEntries, made.m_uCount};
            m_vecBlocks.insert(std::upper_bound(m_vecBlocks.begin(), m_vecBlocks.end(), block, BlockBefore), block);
            made.m_pEntries = nullptr;
        }
        constexpr std::size_t kFewLoose = 64;
        const std::size_t loose = m_vecSlots.size() - m_uLive + (m_vecSlots.size() - m_uSorted);
        if (loose > kFewLoose && loose > m_uLive / 8) {
            try {
                Compact();
            } catch (const std::bad_alloc&) {
                // The loose slots serve as they are; a later change sorts them.
            }
        }
    }

    // Destroys every entry.
    void Clear() noexcept
    {
        for (T* entry : m_vecSlots)
            if (entry) entry->~T();
        for (const Block& block : m_vecBlocks) ::operator delete(block.entries, std::align_val_t(alignof(T)));
        std::vector<T*>().swap(m_vecSlots);
        m_vecBlocks.clear();
        std::vector<std::uint32_t>().swap(m_vecIndex);
        m_uSorted = m_uLive = m_uGone = 0;
        ++m_uLayout;
    }

private:
    // One section's entries, `live` of which are not removed yet.
    struct Block {
        T* entries;
        std::size_t live;
    };

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // An index place whose number was taken out (0 is an empty place, others are slot
    // positions plus one).
    static constexpr std::uint32_t kGone = UINT32_MAX;

    // Whether the name of `change`, which the table does not hold, can take back the slot it
    // had: the slots have not moved since it went and the slot is still a hole (the hole it
    // left, then: only a name that comes back fills a hole).
    bool TakesHoleBack(const Change& change) const noexcept
    {
        return change.slot.slot != 0 && change.slot.layout == m_uLayout && change.slot.slot <= m_vecSlots.size() &&
               m_vecSlots[change.slot.slot - 1] == nullptr;
    }

    // Whether every slot holds an entry and all are in name order.
    bool IsCompact() const noexcept { return m_uSorted == m_vecSlots.size() && m_uLive == m_uSorted; }

    // Sorts the slots again: the holes dropped, the tail sorted and merged in, and the index
    // renumbered in one pass over it (old slot number -> new through a table, without a branch
    // per place). On an allocation failure nothing changes.
    void Compact()
    {
        if (IsCompact()) return;
        std::vector<T*> slots;
        slots.reserve(m_uLive);
        std::vector<std::uint32_t> renumbered(m_vecSlots.size() + 1);  // numbers are positions plus one
        std::vector<std::size_t> tail;                                   // the tail's live slots, sorted
        tail.reserve(m_vecSlots.size() - m_uSorted);
        // Nothing below allocates or raises.
        for (std::size_t slot = m_uSorted; slot < m_vecSlots.size(); ++slot)
            if (m_vecSlots[slot]) tail.push_back(slot);
        std::sort(tail.begin(), tail.end(),
                  [this](std::size_t a, std::size_t b) { return EntryLess(m_vecSlots[a], m_vecSlots[b]); });
        const auto take = [&](std::size_t slot) {
            renumbered[slot + 1] = static_cast<std::uint32_t>(slots.size() + 1);
            slots.push_back(m_vecSlots[slot]);
        };
        auto next = tail.begin();
        for (std::size_t slot = 0; slot < m_uSorted; ++slot) {
            if (!m_vecSlots[slot]) continue;
            for (; next != tail.end() && EntryLess(m_vecSlots[*next], m_vecSlots[slot]); ++next) take(*next);
            take(slot);
        }
        for (; next != tail.end(); ++next) take(*next);
        for (std::uint32_t& number : m_vecIndex)
            if (number != kGone) number = renumbered[number];
        m_vecSlots.swap(slots);
        m_uSorted = m_uLive = m_vecSlots.size();
        ++m_uLayout;
    }

    // The slot of the entry named by these UTF-8 bytes, or npos.
    std::size_t FindSlot(std::string_view name) const noexcept
    {
        if (m_vecIndex.empty()) return npos;
        const std::size_t mask = m_vecIndex.size() - 1;
        for (std::size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
            const std::uint32_t number = m_vecIndex[at];
            if (number == 0) return npos;
            if (number == kGone) continue;
            if (NameBytes(DeclaredName(*m_vecSlots[number - 1])) == name) return number - 1;
        }
    }

    // The index place of the entry named by the bytes of hash `hash`, or npos.
    std::size_t FindPlace(std::size_t hash, std::string_view name) const noexcept
    {
        if (m_vecIndex.empty()) return npos;
        const std::size_t mask = m_vecIndex.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t number = m_vecIndex[at];
            if (number == 0) return npos;
            if (number == kGone) continue;
            if (NameBytes(DeclaredName(*m_vecSlots[number - 1])) == name) return at;
        }
    }

    // The index place of `entry`, an entry of the table whose name has hash `hash`, or npos for
    // a null one; the probe compares slots, not names.
    std::size_t FindPlaceOf(std::size_t hash, const T* entry) const noexcept
    {
        if (!entry || m_vecIndex.empty()) return npos;
        const std::size_t mask = m_vecIndex.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t number = m_vecIndex[at];
            if (number == 0) return npos;
            if (number != kGone && m_vecSlots[number - 1] == entry) return at;
        }
    }

    // Puts the slot's number (its name of hash `hash`) into the index at the first empty or
    // gone place of its probe.
    void InsertIntoIndex(std::size_t slot, std::size_t hash) noexcept
    {
        const std::size_t mask = m_vecIndex.size() - 1;
        std::size_t at = hash & mask;
        while (m_vecIndex[at] != 0 && m_vecIndex[at] != kGone) at = (at + 1) & mask;
        if (m_vecIndex[at] == kGone) --m_uGone;
        m_vecIndex[at] = static_cast<std::uint32_t>(slot + 1);
    }

    static bool EntryLess(const T* a, const T* b) noexcept
    {
        return NameBytes(DeclaredName(*a)) < NameBytes(DeclaredName(*b));
    }
    static bool BlockBefore(const Block& a, const Block& b) noexcept
    {
        return std::less<const T*>()(a.entries, b.entries);
    }
    static std::size_t Hash(std::string_view name) noexcept { return NameHash(name); }

    // Room for `count` names with at least a quarter of the index left empty, so that a probe
    // meets an empty place after a few steps; a power of two, so that a place is a mask away.
    static std::size_t IndexCapacity(std::size_t count) noexcept
    {
        if (count == 0) return 0;
        std::size_t capacity = 8;
        while (capacity - capacity / 4 < count) capacity *= 2;
        return capacity;
    }

    // Writes every live slot's number (its position plus one; 0 marks an empty place) into
    // `index`, which holds IndexCapacity(live slots) or more places.
    void FillIndex(std::vector<std::uint32_t>& index) noexcept
    {
        m_uGone = 0;
        std::fill(index.begin(), index.end(), 0u);
        if (index.empty()) return;
        const std::size_t mask = index.size() - 1;
        for (std::size_t slot = 0; slot < m_vecSlots.size(); ++slot) {
            if (!m_vecSlots[slot]) continue;
            std::size_t at = Hash(NameBytes(DeclaredName(*m_vecSlots[slot]))) & mask;
            while (index[at] != 0) at = (at + 1) & mask;
            index[at] = static_cast<std::uint32_t>(slot + 1);
        }
    }

    // Destroys one entry and frees its section's block with the last entry of it.
    void Destroy(T* entry) noexcept
    {
        const Block probe{entry, 0};
        auto block = std::upper_bound(m_vecBlocks.begin(), m_vecBlocks.end(), probe, BlockBefore) - 1;
        entry->~T();
        if (--block->live != 0) return;
        ::operator delete(block->entries, std::align_val_t(alignof(T)));
        m_vecBlocks.erase(block);
    }

    // The slots: the first m_uSorted in name order, then the tail of names added by reloads
    // since the slots were last sorted, in the order they came; a null slot is a hole (a name
    // a reload removed). Outside live reloads there are neither holes nor a tail.
    std::vector<T*> m_vecSlots;
    std::size_t m_uSorted = 0;
    std::size_t m_uLive = 0;  // the slots that hold an entry
    // The sections' blocks in address order, so that an entry's block is found by search.
    std::vector<Block> m_vecBlocks;
    // Open addressing over the live slots' names, power-of-two sized (empty when the table is).
    std::vector<std::uint32_t> m_vecIndex;
    std::size_t m_uGone = 0;  // places marked gone
    // Counts the times the slots moved (sorted again, merged, cleared), which ends the slots
    // that the names that went were given.
    std::uint32_t m_uLayout = 0;
};

}  // namespace nyx_detail

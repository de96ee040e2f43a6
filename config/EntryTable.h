// CEntryTable: the registry's table of command bodies or enable blocks by name, a vector of
// (name, entry) slots kept in name order.
//
// Invariant: the slots are sorted by name, each name occurs once, and every entry is owned
// by the table. A slot's name is the member name of the entry's declaration inside the
// document the entry shares, so a name costs nothing beyond that document and lives as
// long as its entry. Names compare as their UTF-8 bytes, which is the order of their code
// points and so the order that std::wstring gives the same names; a lookup by wide name
// compares against the bytes without converting them. Used from one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/JsonObject.h"
#include "platform/TextConvert.h"
#include "platform/Utf8Decode.h"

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

// Negative, zero or positive as the UTF-8 name sorts before, equal to or after the wide
// name, in the order std::wstring compares (code unit by code unit, as signed values).
inline int CompareNameToWide(std::string_view utf8, std::wstring_view wide) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    // ASCII, where a byte is its code point, needs no decoding.
    const std::size_t common = utf8.size() < wide.size() ? utf8.size() : wide.size();
    std::size_t at = 0;
    for (; at < common && bytes[at] < 0x80; ++at) {
        const auto unit = static_cast<long long>(bytes[at]);
        const auto other = static_cast<long long>(wide[at]);
        if (unit != other) return unit < other ? -1 : 1;
    }
    std::size_t i = at;
    for (; at < utf8.size() && i < wide.size(); ++i) {
        long long unit;
        if (bytes[at] < 0x80) {
            unit = bytes[at++];
        } else {
            const Utf8Decoded decoded = DecodeUtf8(bytes + at, utf8.size() - at);
            unit = decoded.valid ? static_cast<long long>(decoded.value) : bytes[at];
            at += decoded.length;
        }
        const auto other = static_cast<long long>(wide[i]);
        if (unit != other) return unit < other ? -1 : 1;
    }
    if (at < utf8.size()) return 1;
    return i < wide.size() ? -1 : 0;
}

template <class T>
class CEntryTable {
public:
    struct Slot {
        const JsonValue* name;  // the member name of the entry's declaration
        T* entry;
    };

    CEntryTable() = default;
    ~CEntryTable() { Clear(); }
    CEntryTable(const CEntryTable&) = delete;
    CEntryTable& operator=(const CEntryTable&) = delete;

    std::size_t Size() const noexcept { return m_vecSlots.size(); }

    T* Find(std::wstring_view name) const noexcept
    {
        return Search([name](std::string_view slotName) { return CompareNameToWide(slotName, name); });
    }

    T* FindUtf8(std::string_view name) const noexcept
    {
        return Search([name](std::string_view slotName) { return slotName.compare(name); });
    }

    // Calls visit(name, entry) for every slot in name order.
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (const Slot& slot : m_vecSlots) visit(*slot.name, *slot.entry);
    }

    // Deletes every entry for which `remove(entry)` holds and drops its slot.
    template <class Remove>
    void EraseIf(Remove&& remove)
    {
        auto kept = m_vecSlots.begin();
        for (auto it = m_vecSlots.begin(); it != m_vecSlots.end(); ++it) {
            if (remove(*it->entry)) {
                std::unique_ptr<T> removed(it->entry);
            } else {
                *kept++ = *it;
            }
        }
        m_vecSlots.erase(kept, m_vecSlots.end());
    }

    // Takes over the entries of `added`, whose names are in name order and none of which
    // the table holds yet. On an allocation failure the table is unchanged and the entries
    // of `added` stay with the caller.
    void Merge(std::vector<Slot>&& added)
    {
        if (added.empty()) return;
        if (m_vecSlots.empty()) {
            m_vecSlots = std::move(added);
            return;
        }
        m_vecSlots.reserve(m_vecSlots.size() + added.size());
        const auto middle = static_cast<std::ptrdiff_t>(m_vecSlots.size());
        m_vecSlots.insert(m_vecSlots.end(), added.begin(), added.end());
        added.clear();
        std::inplace_merge(m_vecSlots.begin(), m_vecSlots.begin() + middle, m_vecSlots.end(), SlotLess);
    }

    // Deletes every entry.
    void Clear() noexcept
    {
        for (Slot& slot : m_vecSlots) delete slot.entry;
        m_vecSlots.clear();
    }

    static bool SlotLess(const Slot& a, const Slot& b) noexcept { return NameBytes(*a.name) < NameBytes(*b.name); }

private:
    // Binary search with a three-way comparison of a slot's name against the one sought
    // (negative when the slot's name sorts before it), which stops at the first equal name.
    template <class Compare>
    T* Search(Compare compare) const noexcept
    {
        std::size_t low = 0;
        std::size_t high = m_vecSlots.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const int compared = compare(NameBytes(*m_vecSlots[middle].name));
            if (compared == 0) return m_vecSlots[middle].entry;
            if (compared < 0) low = middle + 1;
            else high = middle;
        }
        return nullptr;
    }

    std::vector<Slot> m_vecSlots;
};

}  // namespace nyx_detail

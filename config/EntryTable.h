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
#include "platform/Utf8Decode.h"

namespace nyx_detail {

// The UTF-8 bytes of a string value, which a member name always is.
inline std::string_view NameBytes(const JsonValue& name) noexcept
{
    return std::string_view(name.GetString(), name.GetStringLength());
}

// Negative, zero or positive as the UTF-8 name sorts before, equal to or after the wide
// name, in the order std::wstring compares (code unit by code unit, as signed values).
inline int CompareNameToWide(std::string_view utf8, std::wstring_view wide) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t at = 0;
    std::size_t i = 0;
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
        const auto found = std::lower_bound(m_vecSlots.begin(), m_vecSlots.end(), name,
                                            [](const Slot& slot, std::wstring_view wide) {
                                                return CompareNameToWide(NameBytes(*slot.name), wide) < 0;
                                            });
        if (found == m_vecSlots.end() || CompareNameToWide(NameBytes(*found->name), name) != 0) return nullptr;
        return found->entry;
    }

    T* FindUtf8(std::string_view name) const noexcept
    {
        const auto found = std::lower_bound(m_vecSlots.begin(), m_vecSlots.end(), name,
                                            [](const Slot& slot, std::string_view bytes) {
                                                return NameBytes(*slot.name) < bytes;
                                            });
        if (found == m_vecSlots.end() || NameBytes(*found->name) != name) return nullptr;
        return found->entry;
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
    std::vector<Slot> m_vecSlots;
};

}  // namespace nyx_detail

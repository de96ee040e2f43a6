// CNameBook: a map from UTF-8 names to values that stay at their address, with open
// addressing over the names' hashes, for the live registry's large books of names.
//
// Invariant: every entry (a pair of the name and its value) is a node of its own, so a pointer
// to it stays valid until that entry is erased; the places hold each node with its name's full
// hash, power-of-two many and at most half taken, so a lookup of a name the book lacks reads
// only the places of its probe (neighbours in memory) and a name is read only when its hash
// matches. Used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/EntryTable.h"

namespace nyx_detail {

template <class V>
class CNameBook {
public:
    using value_type = std::pair<const std::string, V>;

    CNameBook() = default;
    ~CNameBook() { Clear(); }
    CNameBook(const CNameBook&) = delete;
    CNameBook& operator=(const CNameBook&) = delete;

    std::size_t Size() const noexcept { return m_uSize; }

    // The entry of `name`, or null.
    value_type* Find(std::string_view name) const noexcept
    {
        if (m_vecPlaces.empty()) return nullptr;
        const std::uint64_t hash = NameHash(name);
        const std::size_t mask = m_vecPlaces.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const SPlace& place = m_vecPlaces[at];
            if (!place.node) return nullptr;
            if (place.hash == hash && place.node->first == name) return place.node;
        }
    }

    // Asks the processor to bring in the first place of the probe of `name`, so that lookups
    // of many names wait for memory together rather than one after the other.
    void Prefetch(std::string_view name) const noexcept
    {
        if (!m_vecPlaces.empty()) __builtin_prefetch(&m_vecPlaces[NameHash(name) & (m_vecPlaces.size() - 1)]);
    }

    // The entry of `name`, made with a default value when the book has none.
    value_type* FindOrAdd(std::string_view name)
    {
        if (value_type* found = Find(name)) return found;
        if (2 * (m_uSize + 1) > m_vecPlaces.size()) Grow();
        auto node = std::make_unique<value_type>(std::piecewise_construct, std::forward_as_tuple(name),
                                                 std::forward_as_tuple());
        Put({NameHash(name), node.get()});
        ++m_uSize;
        return node.release();
    }

    // Erases `entry`, an entry of this book: the later places of its cluster move back where
    // their probe allows (deletion in linear probing), so no empty place splits a probe.
    void Erase(value_type* entry) noexcept
    {
        const std::size_t mask = m_vecPlaces.size() - 1;
        std::size_t hole = NameHash(entry->first) & mask;
        while (m_vecPlaces[hole].node != entry) hole = (hole + 1) & mask;
        for (std::size_t at = (hole + 1) & mask; m_vecPlaces[at].node; at = (at + 1) & mask) {
            const std::size_t home = m_vecPlaces[at].hash & mask;
            const bool between = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
            if (between) continue;
            m_vecPlaces[hole] = m_vecPlaces[at];
            hole = at;
        }
        m_vecPlaces[hole] = SPlace();
        delete entry;
        --m_uSize;
    }

    // Erases every entry for which `remove(entry)` holds, filling the places again from the
    // others. On an allocation failure nothing changes.
    template <class Remove>
    void EraseIf(Remove&& remove)
    {
        std::vector<SPlace> places(m_vecPlaces.size());
        places.swap(m_vecPlaces);
        for (const SPlace& place : places) {
            if (!place.node) continue;
            if (remove(static_cast<const value_type&>(*place.node))) {
                delete place.node;
                --m_uSize;
            } else {
                Put(place);
            }
        }
    }

    void Clear() noexcept
    {
        for (const SPlace& place : m_vecPlaces) delete place.node;
        std::vector<SPlace>().swap(m_vecPlaces);
        m_uSize = 0;
    }

private:
    struct SPlace {
        std::uint64_t hash = 0;
        value_type* node = nullptr;
    };

    void Put(const SPlace& entry) noexcept
    {
        const std::size_t mask = m_vecPlaces.size() - 1;
        std::size_t at = entry.hash & mask;
        while (m_vecPlaces[at].node) at = (at + 1) & mask;
        m_vecPlaces[at] = entry;
    }

    void Grow()
    {
        std::vector<SPlace> places(m_vecPlaces.empty() ? 16 : 2 * m_vecPlaces.size());
        places.swap(m_vecPlaces);
        for (const SPlace& place : places)
            if (place.node) Put(place);
    }

    std::vector<SPlace> m_vecPlaces;
    std::size_t m_uSize = 0;
};

}  // namespace nyx_detail

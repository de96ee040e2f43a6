// CJsonDepthLimiter: the nesting limit of the host's JSON code, as a filter of SAX events.
//
// Invariant: every event reaches the target handler as it came, until an array or object
// nests deeper than kMaxJsonDepth; that one stops the stream (TooDeep() tells why), so no
// recursive walk over what was let through (deep copy, comparison, writing) can run out of
// stack. Internal to libnyxhost: the reader and CJsonObject::ToJson use it.
#pragma once

#include <cstdint>

#include "host/JsonObject.h"

template <class Target>
class CJsonDepthLimiter {
public:
    using Ch = char;

    explicit CJsonDepthLimiter(Target& target) noexcept : m_target(target) {}

    bool TooDeep() const noexcept { return m_tooDeep; }

    bool Null() { return m_target.Null(); }
    bool Bool(bool b) { return m_target.Bool(b); }
    bool Int(int i) { return m_target.Int(i); }
    bool Uint(unsigned u) { return m_target.Uint(u); }
    bool Int64(std::int64_t i) { return m_target.Int64(i); }
    bool Uint64(std::uint64_t u) { return m_target.Uint64(u); }
    bool Double(double d) { return m_target.Double(d); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy)
    {
        return m_target.RawNumber(text, length, copy);
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) { return m_target.String(text, length, copy); }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return m_target.Key(text, length, copy); }
    bool StartObject() { return Enter() && m_target.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --m_depth;
        return m_target.EndObject(count);
    }
    bool StartArray() { return Enter() && m_target.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --m_depth;
        return m_target.EndArray(count);
    }

private:
    bool Enter() noexcept
    {
        if (++m_depth <= kMaxJsonDepth) return true;
        m_tooDeep = true;
        return false;
    }

    Target& m_target;
    unsigned m_depth = 0;
    bool m_tooDeep = false;
};

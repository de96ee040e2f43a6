// DecodeUtf8: the one UTF-8 decoder of the system, for the text conversions and the JSON
// reader's scan of raw bytes. Inline, since both call it once per character.
//
// Invariant: it accepts exactly the well-formed UTF-8 of Unicode (Table 3-7): no overlong
// forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>

struct Utf8Decoded {
    std::size_t length;  // bytes taken: the sequence when valid, else its longest valid prefix (>= 1)
    char32_t value;      // the scalar value, when valid
    bool valid;
    bool truncated;      // not valid because the bytes end inside a sequence well-formed so far
};

// Decodes the sequence at bytes[0..size), size > 0. An ill-formed sequence yields the length of
// its longest valid prefix, which is what a replacing decoder skips and where a strict one
// stops.
inline Utf8Decoded DecodeUtf8(const unsigned char* bytes, std::size_t size) noexcept
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return {1, lead, true, false};
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) lo = 0xA0;  // excludes the overlong forms
        if (lead == 0xED) hi = 0x9F;  // excludes the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) lo = 0x90;  // excludes the overlong forms
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, 0, false, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= size) return {i, 0, false, true};
        const unsigned char b = bytes[i];
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {i, 0, false, false};
        value = (value << 6) | (b & 0x3Fu);
    }
    return {need + 1, value, true, false};
}

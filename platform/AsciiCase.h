// NyxEqualsAsciiNoCase and NyxIsAsciiWord: the one letter-case rule of the system for names it
// reads from files (JSON member names, enable-block relations and condition types, class
// registrations).
//
// Invariant: only the ASCII letters A-Z and a-z are folded, whatever the locale; every other
// byte, UTF-8 included, compares as it is.
#pragma once

#include <cstddef>
#include <string_view>

inline bool NyxEqualsAsciiNoCase(std::string_view left, std::string_view right) noexcept
{
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const char a = left[i];
        const char b = right[i];
        if (a == b) continue;
        if (static_cast<char>(a | 0x20) != static_cast<char>(b | 0x20)) return false;
        const char lower = static_cast<char>(a | 0x20);
        if (lower < 'a' || lower > 'z') return false;
    }
    return true;
}

// The same rule against a word known to be lower-case ASCII (a keyword of the file formats):
// only `text` needs folding.
inline bool NyxIsAsciiWord(std::string_view text, std::string_view lowerWord) noexcept
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (folded != lowerWord[i]) return false;
    }
    return true;
}

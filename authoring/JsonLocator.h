// CJsonLocator: where each value of a JSON text stands, by JSON pointer (RFC 6901), as a
// 1-based line and column, so that findings about a parsed document can point into its file.
//
// Invariant: built once from the text and read-only afterwards. An object member is placed
// at its name, an array element at the start of its value; when a pointer occurs more than
// once (duplicate member names), the first occurrence is kept, as member lookup finds it.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

class CJsonLocator {
public:
    // A locator that knows no place.
    CJsonLocator() = default;
    // Places every value of the UTF-8 text (a leading byte-order mark is skipped). A text
    // that does not parse yields the places read before the fault.
    explicit CJsonLocator(const std::string& utf8Text);
    // Reads the file's bytes; a file that cannot be read knows no place.
    static CJsonLocator FromFile(const std::wstring& path);

    // Whether `pointer` was placed; `line` and `column` (in characters) are set when it was.
    bool Find(const std::string& pointer, std::size_t& line, std::size_t& column) const;

    // One token of a JSON pointer for a member name: "~" and "/" escaped.
    static std::string EscapeToken(const std::string& name);

private:
    std::string m_text;
    std::unordered_map<std::string, std::size_t> m_offsets;
};

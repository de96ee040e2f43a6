// CJsonLocator: where each value of a JSON text stands, by JSON pointer (RFC 6901), as a
// 1-based line and column, so that findings about a parsed document can point into its file.
//
// Invariant: built once from the text and read-only afterwards. An object member is placed
// at its name, an array element at the start of its value; when a pointer occurs more than
// once (duplicate member names), the first occurrence is found, as member lookup finds it.
// Pointers are kept as 64-bit FNV-1a hashes of their text (16 bytes a value, no text of its
// own), so two pointers of one file that hash alike would share a place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CJsonLocator {
public:
    // A locator that knows no place.
    CJsonLocator() = default;
    // Places every value of the UTF-8 text (a leading byte-order mark is skipped, and the
    // columns of the first line count from after it, as the reader counts them). A text
    // that does not parse yields the places read before the fault.
    explicit CJsonLocator(const std::string& utf8Text);
    // Reads the file's bytes; a file that cannot be read knows no place.
    static CJsonLocator FromFile(const std::wstring& path);

    // Whether `pointer` was placed; `line` and `column` (in characters) are set when it was.
    bool Find(const std::string& pointer, std::size_t& line, std::size_t& column) const;
    // Whether the pointer whose hash is `pointer` (HashToken, HashIndex) was placed; `offset`
    // (in bytes from the start of the text, byte-order mark included) is set when it was. For
    // readers that place many values and count lines themselves.
    bool FindOffset(std::uint64_t pointer, std::size_t& offset) const noexcept;
    // The text that was placed, as given.
    const std::string& Text() const noexcept { return m_text; }

    // One token of a JSON pointer for a member name: "~" and "/" escaped.
    static std::string EscapeToken(const std::string& name);

    // One placed value: the hash of its pointer and its byte offset in the text.
    struct Place {
        std::uint64_t pointer;
        std::size_t offset;
    };
    // The hash of the pointer of a member `name` (escaped as a token) or of an element
    // `index` of the value whose pointer hashes to `parent`; with `root`, of the root's "".
    static std::uint64_t HashToken(std::uint64_t parent, std::string_view name, bool root = false) noexcept;
    static std::uint64_t HashIndex(std::uint64_t parent, std::size_t index) noexcept;

private:
    static constexpr std::uint64_t kHashBasis = 14695981039346656037ull;
    static constexpr std::uint64_t kHashPrime = 1099511628211ull;
    static std::uint64_t HashBytes(std::uint64_t hash, std::string_view bytes) noexcept;

    std::string m_text;
    std::vector<Place> m_vecPlaces;  // sorted by pointer, then offset
};

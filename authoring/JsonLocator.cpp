// CJsonLocator: a SAX pass over the text that records the byte offset of every value.
//
// Invariant: the handler's frame stack mirrors the containers open at the reader's position,
// so the pointer of the next value is always the top frame's pointer plus one token.
#include "authoring/JsonLocator.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <rapidjson/reader.h>

#include "config/JsonHelpers.h"
#include "host/JsonReader.h"
#include "platform/TextConvert.h"

namespace {

class CPlacingHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CPlacingHandler> {
public:
    // `text` is what the stream reads; `base` is its offset in the file, added to every
    // place recorded into `offsets`.
    CPlacingHandler(const std::string& text, std::size_t base, const rapidjson::StringStream& stream,
                    std::vector<CJsonLocator::Place>& places)
        : m_text(text), m_base(base), m_stream(stream), m_places(places)
    {
    }

    bool Null() { return Scalar(); }
    bool Bool(bool) { return Scalar(); }
    bool Int(int) { return Scalar(); }
    bool Uint(unsigned) { return Scalar(); }
    bool Int64(int64_t) { return Scalar(); }
    bool Uint64(uint64_t) { return Scalar(); }
    bool Double(double) { return Scalar(); }
    bool String(const char*, rapidjson::SizeType, bool) { return Place(StringStart()); }
    bool StartObject() { return Open(false); }
    bool StartArray() { return Open(true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (m_frames.empty()) return true;
        Frame& frame = m_frames.back();
        frame.member = CJsonLocator::HashToken(frame.pointer, std::string_view(name, length));
        Record(frame.member, StringStart());
        return true;
    }

private:
    // An open container: the hash of its pointer and, in an object, of its current member's.
    struct Frame {
        bool array = false;
        std::size_t index = 0;
        std::uint64_t pointer = 0;
        std::uint64_t member = 0;
    };

    std::size_t Position() const { return m_stream.Tell(); }

    void Record(std::uint64_t pointer, std::size_t offset) { m_places.push_back({pointer, m_base + offset}); }

    // RapidJSON reads strings and numbers through a local copy of the stream and writes the
    // position back only after the handler returned: during the callback the stream still
    // stands at the value's first character. Literals and brackets are read on the stream
    // itself, which then stands after them.
    std::size_t StringStart() const
    {
        const std::size_t at = Position();
        if (at < m_text.size() && m_text[at] == '"') return at;
        return at > 0 ? OpeningQuote(at - 1) : 0;
    }

    // The offset of the quote that opens the string whose closing quote is at `closing`.
    std::size_t OpeningQuote(std::size_t closing) const
    {
        for (std::size_t i = closing; i-- > 0;) {
            if (m_text[i] != '"') continue;
            std::size_t backslashes = 0;
            while (i > backslashes && m_text[i - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) return i;
        }
        return 0;
    }

    // A number starts at the reader's position; a literal ends there and starts after the
    // last character that cannot belong to one.
    bool Scalar()
    {
        std::size_t start = Position();
        if (start < m_text.size() && (m_text[start] == '-' || (m_text[start] >= '0' && m_text[start] <= '9')))
            return Place(start);
        while (start > 0) {
            const char c = m_text[start - 1];
            const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' ||
                              c == 'E';
            if (!part) break;
            --start;
        }
        return Place(start);
    }

    // Records the value that starts at `offset` and returns its pointer's hash through m_last.
    bool Place(std::size_t offset)
    {
        if (m_frames.empty()) {
            m_last = CJsonLocator::HashToken(0, std::string_view(), true);
            Record(m_last, offset);
            return true;
        }
        Frame& frame = m_frames.back();
        if (frame.array) {
            m_last = CJsonLocator::HashIndex(frame.pointer, frame.index++);
            Record(m_last, offset);
        } else {
            // A member is placed at its name, recorded by Key.
            m_last = frame.member;
        }
        return true;
    }

    bool Open(bool array)
    {
        // The iterative reader calls the handler before it takes the bracket.
        const std::size_t at = Position();
        Place(at < m_text.size() && (m_text[at] == '{' || m_text[at] == '[') ? at : (at > 0 ? at - 1 : 0));
        Frame frame;
        frame.array = array;
        frame.pointer = m_last;
        m_frames.push_back(frame);
        return true;
    }

    bool Close()
    {
        if (!m_frames.empty()) m_frames.pop_back();
        return true;
    }

    const std::string& m_text;
    const std::size_t m_base;
    const rapidjson::StringStream& m_stream;
    std::vector<CJsonLocator::Place>& m_places;
    std::vector<Frame> m_frames;
    std::uint64_t m_last = 0;
};

}  // namespace

CJsonLocator::CJsonLocator(const std::string& utf8Text) : m_text(utf8Text)
{
    // The offsets count from the start of the file, byte-order mark included; Find counts
    // the columns of the first line from after the mark, as editors and the reader do.
    std::size_t start = 0;
    if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    rapidjson::StringStream stream(m_text.c_str() + start);
    const std::string body = m_text.substr(start);
    CPlacingHandler handler(body, start, stream, m_vecPlaces);
    rapidjson::Reader reader;
    reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    // By pointer, and for a pointer that occurs more than once by place: the first comes first.
    std::sort(m_vecPlaces.begin(), m_vecPlaces.end(), [](const Place& left, const Place& right) {
        return left.pointer != right.pointer ? left.pointer < right.pointer : left.offset < right.offset;
    });
    m_vecPlaces.shrink_to_fit();
}

CJsonLocator CJsonLocator::FromFile(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file) return CJsonLocator();
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return CJsonLocator(text);
}

bool CJsonLocator::Find(const std::string& pointer, std::size_t& line, std::size_t& column) const
{
    // The hash of a pointer's text equals the hash its tokens were placed under: the root is
    // the empty text, and each token adds "/" and its escaped bytes.
    std::size_t offset = 0;
    if (!FindOffset(HashBytes(kHashBasis, pointer), offset)) return false;
    CJsonReader::LineAndColumn(m_text, offset, line, column);
    // The mark is no character that an editor shows.
    if (line == 1 && column > 1 && m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) --column;
    return true;
}

bool CJsonLocator::FindOffset(std::uint64_t pointer, std::size_t& offset) const noexcept
{
    const auto found = std::lower_bound(m_vecPlaces.begin(), m_vecPlaces.end(), pointer,
                                        [](const Place& place, std::uint64_t wanted) { return place.pointer < wanted; });
    if (found == m_vecPlaces.end() || found->pointer != pointer) return false;
    offset = found->offset;
    return true;
}

std::uint64_t CJsonLocator::HashBytes(std::uint64_t hash, std::string_view bytes) noexcept
{
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * kHashPrime;
    return hash;
}

std::uint64_t CJsonLocator::HashToken(std::uint64_t parent, std::string_view name, bool root) noexcept
{
    if (root) return kHashBasis;
    std::uint64_t hash = HashBytes(parent, "/");
    EscapePointerToken(name, [&hash](std::string_view piece) { hash = HashBytes(hash, piece); });
    return hash;
}

std::uint64_t CJsonLocator::HashIndex(std::uint64_t parent, std::size_t index) noexcept
{
    const std::string digits = std::to_string(index);
    return HashBytes(HashBytes(parent, "/"), digits);
}

std::string CJsonLocator::EscapeToken(const std::string& name)
{
    std::string token;
    token.reserve(name.size());
    EscapePointerToken(name, [&token](std::string_view piece) { token += piece; });
    return token;
}

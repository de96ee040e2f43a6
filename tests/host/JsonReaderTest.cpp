// The strict JSON reader: what it accepts and refuses, with which code and message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/JsonObject.h"
#include "host/JsonReader.h"
#include "host/JsonReadError.h"
#include "host/NYXException.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks the strict JSON reader from three sides: which bytes it accepts, which code it raises for
// the rest, and at which line and column it places the fault. Inputs go through temporary files,
// through wide text, or as UTF-8 straight into CJsonReader, and many tests demand that the ways
// agree. Very long inputs are used because the file reader works in windows and has dropped
// earlier bytes by the time it meets a fault. The helpers turn a refusal into a code, a message or
// one comparable line, with a watchdog around path reads that might block.
std::string Nested(std::size_t depth, const std::string& open, const std::string& close)
{
    std::string text;
    text.reserve(depth * (open.size() + close.size()));
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// Reads `path` under a watchdog, so that a reader that blocks fails the test; returns the
// code raised (S_OK when the file was read) and the message.
HRESULT ReadPathCode(const std::wstring& path, std::wstring* message = nullptr)
{
    nyxtest::Watchdog watchdog("reading " + WideToUtf8(path), 30);
    CJsonObject object;
    try {
        object.CreateFromFile(path);
        return S_OK;
    } catch (const CNYXException& e) {
        // Written on a refusal only. After a successful read a reused string still holds the
        // message of an earlier call.
        if (message) *message = e.GetMessage();
        return e.GetCode();
    }
}

// The code CreateFromFile raises for `bytes` written to a file, S_OK when it reads them.
HRESULT ReadCode(const std::string& bytes, std::wstring* message = nullptr)
{
    // The folder must outlive the read, so it is a local here and the code is returned after the
    // file has been read.
    nyxtest::TempDir dir;
    return ReadPathCode(dir.wwrite("doc.json", bytes), message);
}

// A file of `size` bytes that holds `head` and then a hole (zero bytes that take no disk).
std::wstring SparseFile(const nyxtest::TempDir& dir, const std::string& name, const std::string& head, off_t size)
{
    const std::string path = dir.write(name, head);
    // Truncating to a size past the end lengthens the file, and the added bytes read as zeros,
    // which the reader meets as NUL.
    EXPECT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
    return Utf8ToWide(path);
}

// The bytes are a std::string so that a case can hold a NUL; such cases pass their length
// explicitly.
struct ReadCase {
    const char* name;
    std::string bytes;
    HRESULT code;
};

// What reading gives: "read", or the refusal's code, line:column and reason.
template <class Read>
std::string RefusalText(Read&& read)
{
    // Leaves out the name of the source, so the result for a file can be compared with the result
    // for the same bytes read as text. Exceptions other than CJsonReadError are not caught here.
    try {
        read();
    } catch (const CJsonReadError& e) {
        return std::to_string(e.GetCode()) + " " + std::to_string(e.GetLine()) + ":" + std::to_string(e.GetColumn()) +
               " " + WideToUtf8(e.GetReason());
    }
    return std::string("read");
}

}  // namespace

// The codes divide the refusals: ill-formed UTF-8 and lone surrogate escapes give
// NYX_E_JSON_ENCODING, too many levels NYX_E_JSON_TOO_DEEP, and the remaining refusals
// NYX_E_JSON_SYNTAX. A byte-order mark after a space is well-formed UTF-8 but no JSON token, hence
// syntax. 200,000 unclosed arrays give the depth code, because the limit is passed long before the
// missing end is seen.
TEST(JsonReader, AcceptsStrictJsonAndRefusesEverythingElse)
{
    // Literals with a NUL need their length, 4 and 11 bytes here, or the string would end at the
    // NUL. In "0.0000000001e-2147483640" the exponent alone fits an int, but the ten fraction
    // digits bring it to -2147483650, below the smallest int; the number is still accepted.
    // "9.99e308" is refused because the largest double is about 1.8e308.
    const std::vector<ReadCase> cases = {
        {"object", "{\"a\":1,\"b\":[true,null,\"x\"]}", S_OK},
        {"scalar root", "123", S_OK},
        {"whitespace around", " \t\r\n{}\r\n ", S_OK},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", S_OK},
        {"non-ASCII text", "{\"name\":\"\xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80\"}", S_OK},
        {"partial mark EF BB", "\xEF\xBB {}", NYX_E_JSON_ENCODING},
        {"lone BF", "\xBF{}", NYX_E_JSON_ENCODING},
        {"mark not at the start", " \xEF\xBB\xBF{}", NYX_E_JSON_SYNTAX},
        {"NUL after the value", std::string("123\0", 4), NYX_E_JSON_SYNTAX},
        {"NUL inside a string", std::string("{\"a\":\"x\0y\"}", 11), NYX_E_JSON_SYNTAX},
        {"trailing garbage", "{} x", NYX_E_JSON_SYNTAX},
        {"two values", "{}{}", NYX_E_JSON_SYNTAX},
        {"trailing invalid byte", "{} \xFF", NYX_E_JSON_ENCODING},
        {"truncated UTF-8 in string", "{\"a\":\"\xC3\"}", NYX_E_JSON_ENCODING},
        {"overlong UTF-8 in string", "{\"a\":\"\xC0\xAF\"}", NYX_E_JSON_ENCODING},
        {"encoded surrogate in string", "{\"a\":\"\xED\xA0\x80\"}", NYX_E_JSON_ENCODING},
        {"surrogate pair escape", "{\"a\":\"\\uD83D\\uDE00\"}", S_OK},
        // Every lone surrogate escape is one fault with one code, high or low.
        {"lone high surrogate escape", "{\"a\":\"\\uD800\"}", NYX_E_JSON_ENCODING},
        {"high surrogate escape before another escape", "{\"a\":\"\\uDBFF\\u0041\"}", NYX_E_JSON_ENCODING},
        {"lone high surrogate escape in a name", "{\"\\ud800x\":1}", NYX_E_JSON_ENCODING},
        {"lone low surrogate escape", "{\"a\":\"\\uDC00\"}", NYX_E_JSON_ENCODING},
        {"lone low surrogate escape in a name", "{\"\\uDFFF\":1}", NYX_E_JSON_ENCODING},
        {"invalid UTF-8 in a name", "{\"\xFE\":1}", NYX_E_JSON_ENCODING},
        {"empty file", "", NYX_E_JSON_SYNTAX},
        {"whitespace only", "  \n ", NYX_E_JSON_SYNTAX},
        {"comment", "{/* c */}", NYX_E_JSON_SYNTAX},
        {"trailing comma", "[1,]", NYX_E_JSON_SYNTAX},
        {"NaN", "[NaN]", NYX_E_JSON_SYNTAX},
        {"single quotes", "{'a':1}", NYX_E_JSON_SYNTAX},
        {"unterminated", "{\"a\":", NYX_E_JSON_SYNTAX},
        {"depth at the limit", Nested(kMaxJsonDepth, "[", "]"), S_OK},
        {"depth one over", Nested(kMaxJsonDepth + 1, "[", "]"), NYX_E_JSON_TOO_DEEP},
        {"objects one over", Nested(kMaxJsonDepth + 1, "{\"a\":", "}"), NYX_E_JSON_TOO_DEEP},
        {"200,000 nested arrays", Nested(200000, "[", "]"), NYX_E_JSON_TOO_DEEP},
        {"200,000 unclosed arrays", std::string(200000, '['), NYX_E_JSON_TOO_DEEP},
        // Numbers that RapidJSON's own conversion gets wrong or crashes on.
        {"zero with a large exponent", "[0e100]", S_OK},
        {"long mantissa, large negative exponent", "[128.74836467836484838364836483643636483648e-336]", S_OK},
        {"exponent beyond int", "[1e-2147483649]", S_OK},
        {"fraction and exponent beyond int", "[0.0000000001e-2147483640]", S_OK},
        {"too large for a double", "[9.99e308]", NYX_E_JSON_SYNTAX},
        {"exponent too large", "[1e400]", NYX_E_JSON_SYNTAX},
        {"long mantissa too large", "[" + std::string(300, '8') + "E66]", NYX_E_JSON_SYNTAX},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(ReadCode(c.bytes), c.code) << c.name;
}

TEST(JsonReader, MessageNamesFileLineColumnAndReason)
{
    // Both expected texts are parts of the message, so a case can leave out what it does not pin
    // down, such as the column of the encoding fault.
    struct MessageCase {
        const char* name;
        std::string bytes;
        std::wstring where;   // expected line and column
        std::wstring reason;  // a part of the reason
    };
    const std::vector<MessageCase> cases = {
        {"syntax", "{\n  \"a\": x\n}", L"line 2, column 8", L"Invalid value"},
        // Columns count characters: the two-byte letter is one column.
        {"after a wide letter", "{\"\xC3\xA4\": 1,, }", L"line 1, column 9", L"Missing a name"},
        {"with a mark", "\xEF\xBB\xBF[1 2]", L"line 1, column 4", L"Missing a comma"},
        {"NUL", std::string("[1,\n2]\0", 7), L"line 2, column 3", L"NUL"},
        {"encoding", "[\n\"ok\",\n\"\xC3\"]", L"line 3", L"UTF-8"},
        {"depth", Nested(kMaxJsonDepth + 1, "[", "]"), L"line 1, column", L"nested deeper than 512"},
        {"trailing", "{}\n\n  z", L"line 3, column 3", L"must not be followed"},
    };
    for (const MessageCase& c : cases) {
        nyxtest::TempDir dir;
        const std::wstring path = dir.wwrite("named.json", c.bytes);
        CJsonObject object;
        try {
            object.CreateFromFile(path);
            ADD_FAILURE() << c.name << ": read without complaint";
        } catch (const CNYXException& e) {
            const std::wstring& message = e.GetMessage();
            // The path, the position and the reason are looked up separately, so the wording
            // between them is free to change.
            EXPECT_NE(message.find(path), std::wstring::npos) << c.name;
            EXPECT_NE(message.find(c.where), std::wstring::npos) << c.name;
            EXPECT_NE(message.find(c.reason), std::wstring::npos) << c.name;
            // The narrow text that std::exception callers see must be filled as well.
            EXPECT_FALSE(std::string(e.what()).empty()) << c.name;
        }
    }
}

TEST(JsonReader, UnreadableFilesNameThePathAndWhy)
{
    nyxtest::TempDir dir;
    // Four ways a path fails: no file, a folder, an empty path, and a path with a NUL inside. The
    // last is built with its length, 13, so that the NUL survives.
    const std::vector<std::wstring> paths = {
        dir.wfile("missing.json"),
        dir.wpath(),  // a folder
        L"",
        std::wstring(L"bad\0name.json", 13),
    };
    for (const std::wstring& path : paths) {
        CJsonObject object;
        try {
            object.CreateFromFile(path);
            ADD_FAILURE() << "read a file that cannot be read";
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), NYX_E_JSON_FILE_UNREADABLE);
            EXPECT_NE(e.GetMessage().find(L"cannot be read"), std::wstring::npos);
            // The empty path would be found in any message, so checking for it would prove
            // nothing. The path with the NUL is left out of the check too.
            if (!path.empty() && path.find(L'\0') == std::wstring::npos) {
                EXPECT_NE(e.GetMessage().find(path), std::wstring::npos);
            }
        }
    }
}

TEST(JsonReader, RefusedReadLeavesTheObjectAsItWas)
{
    nyxtest::TempDir dir;
    CJsonObject object;
    object.CreateFromFile(dir.wwrite("good.json", "{\"keep\":true}"));
    // Holding a share keeps the first document alive, so a replacement could not be given the same
    // address and pass the pointer comparison below.
    const JsonDocumentPtr before = object.Share();

    EXPECT_THROW(object.CreateFromFile(dir.wwrite("bad.json", "{\"keep\":")), CNYXException);
    EXPECT_THROW(object.CreateFromFile(dir.wfile("absent.json")), CNYXException);
    EXPECT_THROW(object.CreateFrom(L"[1,2"), CNYXException);

    // The same document, not just an equal one: a refused read may not replace it, even for a
    // missing file or a syntax error halfway through.
    EXPECT_EQ(object.Share(), before);
    EXPECT_EQ(object.GetPropertyBoolValue(L"keep"), std::make_pair(true, true));
}

TEST(JsonReader, TextReaderUsesTheSameRulesAndNamesTheText)
{
    CJsonObject object;
    // U+FEFF at the start of a wide text is skipped like the byte-order mark of a file.
    object.CreateFrom(L"\uFEFF{\"t\":\"\u00e4\U0001F600\"}");
    EXPECT_EQ(object.GetPropertyStringValue(L"t").second, L"\u00e4\U0001F600");

    // 0xD800 is a lone surrogate and 0x110000 lies past the last code point. Neither has a UTF-8
    // form, so both count as encoding faults although the input is not bytes.
    const struct {
        std::wstring text;
        HRESULT code;
    } cases[] = {
        {L"{} trailing", NYX_E_JSON_SYNTAX},
        {std::wstring(L"[1]\0", 4), NYX_E_JSON_SYNTAX},
        {std::wstring(L"[\"") + static_cast<wchar_t>(0xD800) + L"\"]", NYX_E_JSON_ENCODING},
        {std::wstring(L"[\"") + static_cast<wchar_t>(0x110000) + L"\"]", NYX_E_JSON_ENCODING},
        {std::wstring(kMaxJsonDepth + 1, L'['), NYX_E_JSON_TOO_DEEP},
    };
    for (const auto& c : cases) {
        try {
            object.CreateFrom(c.text);
            ADD_FAILURE() << "accepted a refused text";
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            // "<text>" takes the place of the file path, so both kinds of source give messages of
            // the same shape.
            EXPECT_NE(e.GetMessage().find(L"<text>: line 1, column"), std::wstring::npos) << e.what();
        }
    }
}

TEST(JsonReader, NumbersKeepFullPrecisionThroughTextRoundTrips)
{
    CJsonObject object;
    // Extremes of the format: the largest double, the smallest subnormal, a negative zero, and the
    // largest unsigned 64-bit integer, which a double could not hold exactly.
    object.CreateFrom(L"[0.1,3.141592653589793,1.7976931348623157e308,5e-324,-0.0,18446744073709551615]");
    const std::wstring text = object.ToJson();
    CJsonObject copy;
    copy.CreateFrom(text);
    EXPECT_EQ(copy.ToJson(), text);
    // Equal texts alone would also pass if both writes lost the same digits, so these values are
    // compared with literals.
    EXPECT_EQ((*copy.GetValue())[1].GetDouble(), 3.141592653589793);
    EXPECT_EQ((*copy.GetValue())[3].GetDouble(), 5e-324);
    EXPECT_EQ((*copy.GetValue())[5].GetUint64(), 18446744073709551615ull);
}

TEST(JsonReader, NumbersReadAsTheirExactIntegerOrNearestDouble)
{
    CJsonObject object;
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold. 18446744073709551616
    // is 2^64, one past the unsigned range, so it becomes a double.
    object.CreateFrom(L"[9007199254740993,-2147483649,-2147483648,4294967296,18446744073709551616,"
                      L"2.220446049250313e-16,1e-400,-0,0e100]");
    const JsonValue& v = *object.GetValue();
    EXPECT_TRUE(v[0].IsUint64());
    EXPECT_EQ(v[0].GetUint64(), 9007199254740993ull);  // not rounded to a double
    EXPECT_EQ(v[1].GetInt64(), -2147483649ll);
    EXPECT_TRUE(v[2].IsInt());
    // Written as a difference because 2147483648 does not fit an int, so the literal with a minus
    // sign would have a wider type.
    EXPECT_EQ(v[2].GetInt(), -2147483647 - 1);
    EXPECT_EQ(v[3].GetUint64(), 4294967296ull);
    EXPECT_TRUE(v[4].IsDouble());  // beyond 64 bits
    EXPECT_EQ(v[4].GetDouble(), 18446744073709551616.0);
    EXPECT_EQ(v[5].GetDouble(), 2.220446049250313e-16);
    EXPECT_EQ(v[6].GetDouble(), 0.0);
    EXPECT_EQ(v[7].GetInt(), 0);
    EXPECT_EQ(v[8].GetDouble(), 0.0);
}

TEST(JsonReader, NumbersTooSmallForADoubleReadAsZeroOfTheirSign)
{
    CJsonObject object;
    // The smallest subnormal is about 4.9e-324, so -2e-324 is less than half of it and rounds to
    // zero with the sign kept. The last number has an exponent far beyond 64 bits, yet a zero
    // mantissa makes it plain zero.
    object.CreateFrom(L"[-1e-400,1e-400,-2e-324,1e-310,1E+2,-9223372036854775809,0.00000e-99999999999999999999]");
    const JsonValue& v = *object.GetValue();
    EXPECT_EQ(v[0].GetDouble(), 0.0);
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(v[0].GetDouble()));
    EXPECT_FALSE(std::signbit(v[1].GetDouble()));
    EXPECT_TRUE(std::signbit(v[2].GetDouble()));
    EXPECT_EQ(v[3].GetDouble(), 1e-310);  // a subnormal keeps its value
    EXPECT_EQ(v[4].GetDouble(), 100.0);
    EXPECT_TRUE(v[5].IsDouble());  // below the 64-bit range
    EXPECT_EQ(v[5].GetDouble(), -9223372036854775809.0);
    EXPECT_EQ(v[6].GetDouble(), 0.0);
}

TEST(JsonReader, LineAndColumnCountCharactersAndLines)
{
    const struct {
        std::string text;
        std::size_t offset, line, column;
    } cases[] = {
        {"abc", 0, 1, 1},
        {"abc", 2, 1, 3},
        {"a\nbc", 3, 2, 2},
        {"\xC3\xA4x", 2, 1, 2},
        {"a\r\nb", 3, 2, 1},
        {"ab", 99, 1, 3},
    };
    for (const auto& c : cases) {
        std::size_t line = 0, column = 0;
        CJsonReader::LineAndColumn(c.text, c.offset, line, column);
        EXPECT_EQ(line, c.line) << c.text << " @" << c.offset;
        EXPECT_EQ(column, c.column) << c.text << " @" << c.offset;
    }
}

TEST(JsonReader, LineAndColumnMatchACharacterByCharacterCountOverLongMixedLines)
{
    // Lines of every length around the block sizes the counting works in, of ASCII and of
    // two-, three- and four-byte characters.
    const std::string pieces[] = {"a", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " "};
    std::string text;
    for (int lineLength : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 200, 1000}) {
        // 7 and 5 have no common factor, so five characters in a row use all five pieces, and
        // adding the line length varies the piece a line starts with. Lengths count characters, so
        // the byte length of a line differs.
        for (int i = 0; i < lineLength; ++i) text += pieces[(i * 7 + lineLength) % 5];
        text += '\n';
    }
    // A plain running count that serves as the reference for the result at each offset.
    std::size_t line = 1, column = 1;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        std::size_t gotLine = 0, gotColumn = 0;
        CJsonReader::LineAndColumn(text, offset, gotLine, gotColumn);
        ASSERT_EQ(gotLine, line) << offset;
        ASSERT_EQ(gotColumn, column) << offset;
        // The offset just past the text is compared as well, but there is no byte left to step
        // over.
        if (offset == text.size()) break;
        const auto c = static_cast<unsigned char>(text[offset]);
        if (c == '\n') {
            ++line;
            // A newline still belongs to the line it ends; the count restarts for the byte after
            // it.
            column = 1;
        } else if ((c & 0xC0u) != 0x80u) {
            // Bytes of the form 10xxxxxx continue a character and add no column. For a two-byte
            // letter at the start of a line the first byte is at column 1, and an offset on its
            // second byte already gives column 2.
            ++column;
        }
    }
}

TEST(JsonReader, FilesThatAreNotRegularAreRefusedWithoutReading)
{
    nyxtest::TempDir dir;
    const std::string fifo = dir.file("fifo.json");
    // No writer ever opens this pipe, so an ordinary blocking open for reading would hang; the
    // watchdog in ReadPathCode turns that into a failure.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket.json");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating NUL
    // that the copy below includes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket's entry in the folder, so it has to come before the loop that
    // reads the path.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    // /dev/zero and /dev/urandom never end and /dev/null ends at once, so the content cannot
    // decide: the refusal has to come from the kind of file.
    for (const std::string& path : {fifo, socketPath, std::string("/dev/zero"), std::string("/dev/urandom"),
                                    std::string("/dev/null")}) {
        std::wstring message;
        EXPECT_EQ(ReadPathCode(Utf8ToWide(path), &message), NYX_E_JSON_FILE_UNREADABLE) << path;
        EXPECT_NE(message.find(Utf8ToWide(path) + L": cannot be read"), std::wstring::npos) << path;
    }
    ::close(listener);
}

TEST(JsonReader, HugeFilesAreRefusedFromTheirSizeOrWhereTheFaultIs)
{
    nyxtest::TempDir dir;
    struct HugeCase {
        const char* name;
        std::string head;
        off_t size;
        HRESULT code;
        std::wstring part;  // a part of the message
    };
    // The shift is done in off_t, so multiples beyond 2^31 do not overflow an int.
    const off_t gib = off_t(1) << 30;
    const std::vector<HugeCase> cases = {
        {"over 4 GiB", "{}", 4 * gib + 16, NYX_E_JSON_FILE_UNREADABLE, L"larger than 4 GiB"},
        {"NUL first", "", 3 * gib, NYX_E_JSON_SYNTAX, L"line 1, column 1: NUL"},
        {"NUL after a value", "{\"a\":\n 1", 3 * gib, NYX_E_JSON_SYNTAX, L"line 2, column 3: NUL"},
        {"invalid UTF-8 first", "\xFF", 3 * gib, NYX_E_JSON_ENCODING, L"line 1, column 1: invalid UTF-8"},
        {"invalid UTF-8 in a string", "{\"a\":\"\xC3(", 3 * gib, NYX_E_JSON_ENCODING,
         L"line 1, column 7: invalid UTF-8 in a string"},
    };
    int index = 0;
    for (const HugeCase& c : cases) {
        // The index gives the files different names, so each case lengthens a new file.
        const std::wstring path = SparseFile(dir, "huge" + std::to_string(index++) + ".json", c.head, c.size);
        std::wstring message;
        EXPECT_EQ(ReadPathCode(path, &message), c.code) << c.name;
        EXPECT_NE(message.find(c.part), std::wstring::npos) << c.name << ": " << WideToUtf8(message);
    }
}

TEST(JsonReader, FilesFarLongerThanWhatTheParserKeepsBehindItReadWholeAndPlaceFaultsExactly)
{
    // The reader gives back the text the parser has passed: a fault tens of megabytes in is
    // still placed by line and column, on a line that began long before and holds multi-byte
    // characters.
    std::string lines = "[\n";
    // Many short lines, so that the line count is already large when the long line begins.
    for (int i = 0; i < 400000; ++i) lines += "\"line \xE2\x82\xAC\xE2\x82\xAC " + std::to_string(i) + "\",\n";
    std::string longLine = "\"";
    // Seven million two-byte letters make 14,000,000 bytes on one line, so byte and column counts
    // drift far apart.
    for (int i = 0; i < 7000000; ++i) longLine += "\xC3\xA4";
    longLine += "\", ";
    const std::string valid = lines + longLine + "1]";
    nyxtest::TempDir dir;
    CJsonObject object;
    object.CreateFromFile(dir.wwrite("valid.json", valid));
    ASSERT_TRUE(object.GetValue()->IsArray());
    // 400,000 short strings, the long one and the final 1.
    EXPECT_EQ(object.GetValue()->Size(), 400002u);
    EXPECT_EQ((*object.GetValue())[399999].GetString(), std::string("line \xE2\x82\xAC\xE2\x82\xAC 399999"));
    // Length in bytes, twice the number of letters: nothing was lost or doubled where windows
    // meet.
    EXPECT_EQ((*object.GetValue())[400000].GetStringLength(), 14000000u);

    // An invalid value, a lone high surrogate escape and a missing comma, each after the same long
    // line.
    for (const std::string& fault : {std::string("x]"), std::string("\"\\uD800\"]"), std::string("1 2]")}) {
        const std::string text = lines + longLine + fault;
        std::size_t line = 0;
        std::size_t column = 0;
        const std::size_t at = lines.size() + longLine.size() + (fault[0] == '1' ? 2 : fault[0] == '"' ? 1 : 0);
        // LineAndColumn sees the whole text at once, so it gives the position that the windowed
        // file read has to match.
        CJsonReader::LineAndColumn(text, at, line, column);
        std::wstring message;
        EXPECT_NE(ReadPathCode(dir.wwrite("fault.json", text), &message), S_OK) << fault;
        const std::wstring where = L"line " + std::to_wstring(line) + L", column " + std::to_wstring(column) + L":";
        EXPECT_NE(message.find(where), std::wstring::npos) << WideToUtf8(message) << " / " << WideToUtf8(where);
    }
}

TEST(JsonReader, LargeFilesReadWholeAcrossReadChunks)
{
    // Multi-byte characters at every offset of a read boundary, and a fault far from the start.
    std::string text = "[\"";
    // Three-byte characters after a two-byte start, 600,000 bytes of them, so a boundary can fall
    // inside a character and the halves have to be joined again.
    for (int i = 0; i < 200000; ++i) text += "\xE2\x82\xAC";
    text += "\"]";
    EXPECT_EQ(ReadCode(text), S_OK);
    std::wstring message;
    EXPECT_EQ(ReadCode(std::string(300000, ' ') + "\n\n  \xF5", &message), NYX_E_JSON_ENCODING);
    EXPECT_NE(message.find(L"line 3, column 3"), std::wstring::npos) << WideToUtf8(message);
    EXPECT_EQ(ReadCode(std::string(300000, ' ') + "[1]" + std::string(1, '\0'), &message), NYX_E_JSON_SYNTAX);
    // After 300,000 spaces "[1]" takes columns 300001 to 300003, which puts the NUL at 300004.
    EXPECT_NE(message.find(L"column 300004: NUL"), std::wstring::npos) << WideToUtf8(message);
    // Larger than the first block the reader takes.
    EXPECT_EQ(ReadCode(std::string(70u << 20, ' ') + "[1]"), S_OK);
    // A file that reports no size is read to its end all the same.
    EXPECT_EQ(ReadPathCode(L"/proc/self/status", &message), NYX_E_JSON_SYNTAX);
    // The status text begins with "Name:", so a refusal at the first character shows that content
    // was read despite the missing size; an empty read would have given another reason.
    EXPECT_NE(message.find(L"line 1, column 1: Invalid value"), std::wstring::npos) << WideToUtf8(message);
}

TEST(JsonReader, TokensLongerThanTheReadWindowArePlacedFromTheirStartInFilesAsInTexts)
{
    // A refused number is placed at its first character however long it is; the file reader
    // has given the bytes of its start back long before it sees the number end.
    const std::string zeros(20u << 20, '0');
    // 20,971,520 digits, so one number or string spans many reads.
    const std::string digits(20u << 20, '7');
    struct LongTokenCase {
        const char* name;
        std::string text;
        HRESULT code;
        std::size_t line;
        std::size_t column;
    };
    // "1." followed by zeros and "e309" is 1e309, too large for a double, and is placed at its
    // first digit; the number with a sign is placed at the minus. The bad escape comes after two
    // spaces, a quote and the digits, hence digits + 4. The lone low surrogate is reported just
    // past its string: two spaces, the quote, the letter, the digits, six characters of escape and
    // the closing quote are digits + 11 columns, so the position is digits + 12.
    const std::vector<LongTokenCase> cases = {
        {"number too large", "[\n  1." + zeros + "e309]", NYX_E_JSON_SYNTAX, 2, 3},
        {"number too large, whole line of digits", "[\n" + digits + "e999]", NYX_E_JSON_SYNTAX, 2, 1},
        {"number without exponent digits", "[\n  -" + digits + "E+]", NYX_E_JSON_SYNTAX, 2, 3},
        {"string of digits with a bad escape", "[\n  \"" + digits + "\\q\"]", NYX_E_JSON_SYNTAX, 2, digits.size() + 4},
        {"string with a lone low surrogate", "[\n  \"\xC3\xA4" + digits + "\\uDC00\"]", NYX_E_JSON_ENCODING, 2,
         digits.size() + 12},
    };
    nyxtest::TempDir dir;
    for (const LongTokenCase& c : cases) {
        // Starting from S_OK and zeros makes a read that is wrongly accepted show up as a wrong
        // code and position.
        HRESULT fileCode = S_OK;
        std::size_t fileLine = 0;
        std::size_t fileColumn = 0;
        try {
            CJsonObject().CreateFromFile(dir.wwrite("long.json", c.text));
        } catch (const CJsonReadError& e) {
            fileCode = e.GetCode();
            fileLine = e.GetLine();
            fileColumn = e.GetColumn();
        }
        HRESULT textCode = S_OK;
        std::size_t textLine = 0;
        std::size_t textColumn = 0;
        try {
            CJsonObject().CreateFrom(Utf8ToWide(c.text));
        } catch (const CJsonReadError& e) {
            textCode = e.GetCode();
            textLine = e.GetLine();
            textColumn = e.GetColumn();
        }
        // Both results are compared with the expected values, not just with each other, so a
        // mistake the two readers share would still fail.
        EXPECT_EQ(fileCode, c.code) << c.name;
        EXPECT_EQ(textCode, c.code) << c.name;
        EXPECT_EQ(fileLine, c.line) << c.name;
        EXPECT_EQ(textLine, c.line) << c.name;
        EXPECT_EQ(fileColumn, c.column) << c.name;
        EXPECT_EQ(textColumn, c.column) << c.name;
    }
}

TEST(JsonReader, SectionObjectsReadTheSameWithRoomForOneMoreMember)
{
    nyxtest::TempDir dir;
    const std::wstring path = dir.wwrite("sections.json", R"({"Commands": {"A": {"x": 1, "y": [1, {"z": 2}]}, "B": {}, "C": 5},
        "enable": {"E": {"k": "v"}}, "Other": {"O": {"p": 1}}, "Arr": [{"q": 1}], "Commands": [{"r": 1}]})");
    // "Enable" has to match the file's "enable": section names ignore case, as member lookup does.
    const std::vector<std::string> sections{"Commands", "Enable"};
    const JsonDocumentPtr plain = CJsonReader::ReadFile(path);
    const JsonDocumentPtr roomy = CJsonReader::ReadFile(path, sections);
    ASSERT_TRUE(plain && roomy);
    // (RapidJSON's == looks members up by name, which a repeated name defeats.)
    EXPECT_EQ(CJsonObject(roomy, roomy.get()).ToJson(), CJsonObject(plain, plain.get()).ToJson());

    // Whether appending a member to the object grows the document's pool.
    JsonDocument::AllocatorType& pool = roomy->GetAllocator();
    // Both strings are literals, which RapidJSON stores by reference, so the pool grows only if
    // the member array has to be moved to a larger block. An unchanged size means a spare slot was
    // there.
    const auto appendGrows = [&pool](JsonValue& object) {
        const std::size_t before = pool.Size();
        object.AddMember("added", "text", pool);
        return pool.Size() != before;
    };
    JsonValue& commands = (*roomy)["Commands"];
    // The order of the calls counts: this one uses up the spare slot of "A", so the next append to
    // "A" has to grow the pool.
    EXPECT_FALSE(appendGrows(commands["A"]));
    EXPECT_FALSE(appendGrows((*roomy)["enable"]["E"]));
    EXPECT_TRUE(appendGrows(commands["A"])) << "the room is for one member";
    EXPECT_TRUE(appendGrows(commands["B"])) << "an object without members gets no room";
    EXPECT_TRUE(appendGrows(commands["A"]["y"][1])) << "objects nested deeper get no room";
    EXPECT_TRUE(appendGrows((*roomy)["Other"]["O"]));
    EXPECT_TRUE(appendGrows((*roomy)["Arr"][0]));
    // Lookup by name would give the first "Commands", so the second, an array, is reached as the
    // last member.
    EXPECT_TRUE(appendGrows((*roomy).MemberEnd()[-1].value[0])) << "a section must be an object";
}

TEST(JsonReader, ReadingWithRoomRefusesExactlyWhatReadingWithoutRefuses)
{
    const std::vector<std::string> sections{"Commands", "Enable"};
    // Refusals of each kind inside a section, plus trailing text and a trailing NUL. The NUL is
    // added as a char because a literal would end at it.
    const std::string cases[] = {
        R"({"Commands": {"A": {"x": 1,}}})",
        R"({"Commands": {"A": {"x": "\uDC00"}}})",
        "{\"Commands\": {\"A\": {\"x\": \"\xC3\x28\"}}}",
        R"({"Commands": {"A": {"x": 1e999}}})",
        "{\"Commands\": {\"A\": " + Nested(600, "[", "]") + "}}",
        R"({"Commands": {"A": {}}} x)",
        std::string("{\"Enable\": {\"A\": {\"x\": 1}}}\n") + '\0',
    };
    nyxtest::TempDir dir;
    for (const std::string& text : cases) {
        const std::wstring path = dir.wwrite("refused.json", text);
        // Returns code and message as one text, or "read". Both calls use the same path, so the
        // path in the message cannot make them differ.
        const auto refusal = [&path](const std::vector<std::string>* room) {
            try {
                if (room) CJsonReader::ReadFile(path, *room);
                else CJsonReader::ReadFile(path);
            } catch (const CNYXException& e) {
                return std::to_wstring(e.GetCode()) + L" " + e.GetMessage();
            }
            return std::wstring(L"read");
        };
        const std::wstring plain = refusal(nullptr);
        // Without this check two accepted reads would compare equal and the case would prove
        // nothing.
        EXPECT_NE(plain, L"read") << text.substr(0, 60);
        EXPECT_EQ(refusal(&sections), plain) << text.substr(0, 60);
    }
}

TEST(JsonReader, IllFormedBytesAreRefusedAndPlacedInFilesAsInTexts)
{
    // The file reader checks the bytes before the parser sees them; the text reader lets the
    // parser check them. Both must refuse the same way at the same place.
    const std::string longString(70000, 'a');
    // Truncated, overlong and surrogate encodings and bytes that never occur in UTF-8, placed in
    // values, in a name, after a backslash, outside strings and at the end of the text. The long
    // string moves two of the faults about 70,000 bytes into the file.
    const std::string cases[] = {
        "[\"ab\xFF\"]",
        "{\"k\xC3\x28\": 1}",
        "[\"\xE2\x82\"]",
        "[\"\\n\xED\xA0\x80\"]",
        "[\"\\\xFF\"]",
        "[1, \xFF]",
        "[\"x\xF0\x9F\x98",
        "[\n  \"" + longString + "\xC0\xAF\"]",
        "{\"a\": \"\xE2\x82\xAC\", \"b\": [\"" + longString + "\xF8\"]}",
    };
    nyxtest::TempDir dir;
    for (const std::string& text : cases) {
        const std::wstring path = dir.wwrite("ill-formed.json", text);
        // The text reader gives the expected refusal, and both file reads, with and without
        // sections, must match it in code, position and reason.
        const std::string fromText = RefusalText([&] { CJsonReader::ReadUtf8(text, L"text"); });
        EXPECT_NE(fromText, "read") << text.substr(0, 20);
        EXPECT_EQ(RefusalText([&] { CJsonReader::ReadFile(path); }), fromText) << text.substr(0, 20);
        EXPECT_EQ(RefusalText([&] { CJsonReader::ReadFile(path, {"Commands"}); }), fromText) << text.substr(0, 20);
    }
}

TEST(JsonReader, StringsOfEveryLengthAtEveryOffsetReadFromFilesAsFromTexts)
{
    // The file reader copies the runs of a string sixteen bytes at a time and stops at a
    // quote, a backslash, a control byte or the end of what it has read; strings of every
    // length up to three blocks, starting at every offset of a block, with an escape or a
    // multi-byte character at varied places, and enough of them to cross many read windows.
    std::string text = "[";
    // A round adds 49 lengths times 16 shifts, 784 strings; rounds repeat until the text has
    // passed 409,600 bytes. The round number enters both choices below, so a later round varies
    // the place and the kind of insert.
    for (int round = 0; text.size() < (400u << 10); ++round) {
        for (std::size_t length = 0; length <= 48; ++length) {
            for (std::size_t shift = 0; shift < 16; ++shift) {
                std::string value;
                for (std::size_t i = 0; i < length; ++i) value += static_cast<char>('a' + (i + shift) % 26);
                // The remainder lies between 0 and `length`, so the insert can also go at the very
                // end and is valid for an empty string. For length 3, shift 2 and round 0 it is 23
                // % 4 = 3, the end of "cde".
                const std::size_t at = (length * 7 + shift + static_cast<std::size_t>(round)) % (length + 1);
                static const char* const kInserts[] = {"\\n", "\\\"", "\\\\", "\\u00e4", "\xC3\xA4", "\xE2\x82\xAC", "/"};
                value.insert(at, kInserts[(length + shift + static_cast<std::size_t>(round)) % 7]);
                text += std::string(shift, ' ') + "\"" + value + "\",\n";
            }
        }
    }
    // The loop leaves a comma after its last string; an empty string completes the array.
    text += "\"\"]";
    nyxtest::TempDir dir;
    CJsonObject fromFile;
    fromFile.CreateFromFile(dir.wwrite("strings.json", text));
    CJsonObject fromText;
    fromText.CreateFrom(Utf8ToWide(text));
    // Comparing the whole documents finds a wrong byte in any string without listing expected
    // values.
    EXPECT_EQ(fromFile.ToJson(), fromText.ToJson());
    ASSERT_TRUE(fromFile.GetValue()->IsArray());
    // Makes sure the loop above really produced many strings.
    EXPECT_GT(fromFile.GetValue()->Size(), 8000u);

    // A control byte inside a string, or a string the text ends in, is refused in the same
    // place from a file as from a text, at every offset of a block and past a read window;
    // so is a text whose first string stops at once (nothing copied yet).
    for (const std::string first : {"\"\"", "[\"\"]", "{\"\": \"\\n\"}", "\"\r\"", "[\"\x01\"]", "\""}) {
        // Some of these texts are valid and some are not, so the check asks for the same outcome
        // from both readers, be it "read" or the same refusal.
        const std::wstring path = dir.wwrite("first.json", first);
        EXPECT_EQ(RefusalText([&] { CJsonReader::ReadFile(path); }),
                  RefusalText([&] { CJsonReader::ReadUtf8(first, L"text"); }))
            << first;
    }
    for (const std::size_t lead : {std::size_t{0}, std::size_t{70000}}) {
        // 34 places cover two sixteen-byte blocks and two bytes more, so the stop falls on each
        // offset within a block.
        for (std::size_t at = 0; at < 34; ++at) {
            for (const char control : {'\x01', '\t', '\n', '\x1F'}) {
                std::string bad = "[\"" + std::string(lead, 'x') + "\", \"" + std::string(40, 'y') + "\"]";
                // The second string's text starts at lead + 6: a bracket, a quote, `lead` letters,
                // a quote, a comma, a space and a quote come first. With 40 letters there, `at` up
                // to 33 stays inside the string.
                bad[lead + 6 + at] = control;
                const std::wstring path = dir.wwrite("control.json", bad);
                const std::string expected = RefusalText([&] { CJsonReader::ReadUtf8(bad, L"text"); });
                EXPECT_NE(expected, "read");
                EXPECT_EQ(RefusalText([&] { CJsonReader::ReadFile(path); }), expected) << lead << " " << at;
            }
            // The text ends inside the string, so the copy has to stop at the end of the data and
            // not at a quote.
            const std::string unclosed = "[\"" + std::string(lead + at, 'z');
            const std::wstring path = dir.wwrite("unclosed.json", unclosed);
            const std::string expected = RefusalText([&] { CJsonReader::ReadUtf8(unclosed, L"text"); });
            EXPECT_NE(expected, "read");
            EXPECT_EQ(RefusalText([&] { CJsonReader::ReadFile(path); }), expected) << lead << " " << at;
        }
    }
}

TEST(JsonReader, FilesReadOnSeveralThreadsAtOnceEachReadWholeAndPlaceTheirFaults)
{
    // Each thread's parse refills from its own file, many times over.
    nyxtest::TempDir dir;
    constexpr std::size_t kThreads = 4;
    std::vector<std::wstring> good, bad;
    for (std::size_t t = 0; t < kThreads; ++t) {
        std::string text = "{\"Commands\": {";
        // The names start with the thread's number, so members that came from another thread's
        // file would not be found by the lookup below.
        for (int i = 0; i < 20000; ++i)
            text += (i ? ", \"" : "\"") + std::to_string(t) + "." + std::to_string(i) + "\": {\"v\": " +
                    std::to_string(i) + "}";
        text += "}}";
        good.push_back(dir.wwrite("good" + std::to_string(t) + ".json", text));
        bad.push_back(dir.wwrite("bad" + std::to_string(t) + ".json",
                                 std::string(200000 + 1000 * t, ' ') + "\n[\"\xE2\x82\xAC\xFF\"]"));
    }
    // One slot per thread, sized before the threads start, so they write to different elements
    // without a lock.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                const JsonDocumentPtr document = CJsonReader::ReadFile(good[t], {"Commands"});
                const JsonValue& commands = (*document)["Commands"];
                // The count and the last member together show that the file was read to its end.
                if (commands.MemberCount() != 20000 ||
                    commands[(std::to_string(t) + ".19999").c_str()]["v"].GetInt() != 19999)
                    failures[t] = "document";
                try {
                    CJsonReader::ReadFile(bad[t]);
                    // Reached only if the refused file was accepted.
                    failures[t] = "read";
                } catch (const CJsonReadError& e) {
                    if (e.GetLine() != 2 || e.GetColumn() != 4) failures[t] = WideToUtf8(e.GetMessage());
                }
            }
        });
    }
    // The slots are read after all threads have been joined, so no write can still be under way
    // and the expectations run on the main thread.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << t;
}

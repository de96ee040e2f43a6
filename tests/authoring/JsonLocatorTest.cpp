// The places of JSON pointers in a text: members at their names, array elements at their
// values, escaped names, a byte-order mark, duplicates and a text cut short.
#include <string>

#include <gtest/gtest.h>

#include "authoring/JsonLocator.h"

namespace {

struct Place {
    const char* pointer;
    std::size_t line;
    std::size_t column;
};

void ExpectPlaces(const std::string& text, const std::vector<Place>& places)
{
    const CJsonLocator locator(text);
    for (const Place& place : places) {
        SCOPED_TRACE(place.pointer);
        std::size_t line = 0, column = 0;
        ASSERT_TRUE(locator.Find(place.pointer, line, column));
        EXPECT_EQ(line, place.line);
        EXPECT_EQ(column, place.column);
    }
}

TEST(JsonLocator, PlacesMembersAtTheirNamesAndElementsAtTheirValues)
{
    ExpectPlaces("{\n  \"a\": [1, \"two\", {\"b\": true}, [null]],\n  \"c\": -2.5e3}",
                 {{"", 1, 1}, {"/a", 2, 3}, {"/a/0", 2, 9}, {"/a/1", 2, 12}, {"/a/2", 2, 19}, {"/a/2/b", 2, 20},
                  {"/a/3", 2, 32}, {"/a/3/0", 2, 33}, {"/c", 3, 3}});
    // Names with escapes, "/" and "~" (escaped in the pointer as ~1 and ~0), and characters
    // beyond ASCII counted as one column each.
    ExpectPlaces("{\"q\\\"\": 1, \"x/y~z\": 2, \"\xC3\xA9\": {\"k\": 3}}",
                 {{"/q\"", 1, 2}, {"/x~1y~0z", 1, 12}, {"/\xC3\xA9", 1, 24}, {"/\xC3\xA9/k", 1, 30}});
}

// The byte-order mark is no column: the first line counts from after it, as the reader's own
// error places do.
TEST(JsonLocator, SkipsTheByteOrderMarkKeepsTheFirstDuplicateAndStopsAtAFault)
{
    ExpectPlaces("\xEF\xBB\xBF{\"a\": 1, \"a\": 2}", {{"/a", 1, 2}});
    ExpectPlaces("\xEF\xBB\xBF{\n\"a\": 1}", {{"/a", 2, 1}});
    const CJsonLocator cut("{\"a\": {\"b\": 1}, \"c\": ");
    std::size_t line = 0, column = 0;
    EXPECT_TRUE(cut.Find("/a/b", line, column));
    EXPECT_FALSE(cut.Find("/d", line, column));
    EXPECT_FALSE(CJsonLocator().Find("", line, column));
    EXPECT_EQ(CJsonLocator::EscapeToken("a/b~c"), "a~1b~0c");
}

}  // namespace

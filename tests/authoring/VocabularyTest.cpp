// The vocabulary tables against everything outside C++ that lists their words: the schema
// files, the lint-code table of docs/authoring.md, the format tables of docs/formats.md and
// the fuzzing dictionary, each read from the source tree as it is installed or used.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "authoring/FormatMembers.h"
#include "authoring/LintFinding.h"
#include "authoring/RuleLinter.h"
#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommandEnableItemBlock.h"
#include "host/ProcedureBody.h"

namespace {

// The file is opened in binary mode, so line ends reach the tests as they are stored. A file that
// cannot be opened records a failure and yields an empty text. The test then goes on, because a
// fatal assertion cannot be used in a function that returns a value.
std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(NYX_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A syntax error is recorded but does not stop the caller. The returned document owns its values,
// so a caller keeps it in a named local for as long as it uses pointers into it.
rapidjson::Document ReadSchema(const std::string& name)
{
    rapidjson::Document document;
    // Parse copies the strings it meets, so the temporary text may die at the end of this
    // statement.
    document.Parse(ReadSource("authoring/schemas/" + name).c_str());
    EXPECT_FALSE(document.HasParseError()) << name;
    return document;
}

// Works for any table whose entries have a `word`. The set drops order and repetition, so
// comparisons built on it ask which words exist, not where or how often they are listed.
template <class Table>
std::set<std::string> WordsOf(const Table& table)
{
    std::set<std::string> words;
    for (const auto& entry : table) words.insert(std::string(entry.word));
    return words;
}

// Lint entries keep their text in `code` rather than `word`, so WordsOf does not fit them. A
// repeated code makes this set smaller than the table, which the first test uses to find
// duplicates.
std::set<std::string> LintCodeTexts()
{
    std::set<std::string> codes;
    for (const CLintCodeEntry& entry : kLintCodes) codes.insert(std::string(entry.code));
    return codes;
}

// The strings of the array at `pointer`, which must exist.
std::set<std::string> StringsAt(const rapidjson::Value& root, const char* pointer)
{
    std::set<std::string> strings;
    // Get returns null when any step of the path is missing, so both that and a value of another
    // type are reported before the array is touched.
    const rapidjson::Value* array = rapidjson::Pointer(pointer).Get(root);
    if (!array || !array->IsArray()) {
        ADD_FAILURE() << "no array at " << pointer;
        return strings;
    }
    for (const rapidjson::Value& item : array->GetArray()) {
        EXPECT_TRUE(item.IsString()) << pointer;
        // An item of another type is reported above and then skipped, since GetString may be
        // called on strings alone.
        if (item.IsString()) strings.insert(item.GetString());
    }
    return strings;
}

// Takes a std::string because one caller builds the path from an index. A missing pattern comes
// back empty, which Alternatives then reports a second time as not anchored.
std::string StringAt(const rapidjson::Value& root, const std::string& pointer)
{
    const rapidjson::Value* value = rapidjson::Pointer(pointer.c_str()).Get(root);
    if (!value || !value->IsString()) {
        ADD_FAILURE() << "no string at " << pointer;
        return std::string();
    }
    return value->GetString();
}

// The regular expression that matches `word` with ASCII letters in any case: "[Aa][Nn][Dd]".
std::string AnyCasePattern(std::string_view word)
{
    std::string pattern;
    for (const char c : word) {
        // The cast keeps bytes above 127 from becoming negative arguments, which isalpha does not
        // allow. Other characters are copied unescaped: "a1" becomes "[Aa]1".
        if (std::isalpha(static_cast<unsigned char>(c)))
            pattern += std::string("[") + static_cast<char>(std::toupper(c)) + static_cast<char>(std::tolower(c)) + "]";
        else
            pattern += c;
    }
    return pattern;
}

// The counterpart of WordsOf for schema patterns. Its result is compared with what Alternatives
// cuts out of a schema's pattern, so both sides must spell a letter pair the same way, upper case
// first.
template <class Table>
std::set<std::string> AnyCasePatternsOf(const Table& table)
{
    std::set<std::string> patterns;
    for (const auto& entry : table) patterns.insert(AnyCasePattern(entry.word));
    return patterns;
}

// The alternatives of a pattern "^(A|B|C)$" (or "^A$").
std::set<std::string> Alternatives(std::string pattern)
{
    std::set<std::string> alternatives;
    // A JSON Schema pattern may match anywhere in a string, so without both anchors it would also
    // accept longer texts that merely contain a word. Such a pattern is reported instead of being
    // split.
    if (pattern.size() < 2 || pattern.front() != '^' || pattern.back() != '$') {
        ADD_FAILURE() << "pattern not anchored: " << pattern;
        return alternatives;
    }
    pattern = pattern.substr(1, pattern.size() - 2);
    // The parentheses go only as a pair: "(A|B)" becomes "A|B", while a single "A" stays as it is.
    // The split below knows no nesting, so it expects one flat group.
    if (pattern.size() >= 2 && pattern.front() == '(' && pattern.back() == ')') pattern = pattern.substr(1, pattern.size() - 2);
    std::size_t start = 0;
    // For "A|B|C" the bars at 1 and 3 give "A" and "B" and leave start at 4.
    for (std::size_t bar = pattern.find('|'); bar != std::string::npos; bar = pattern.find('|', start)) {
        alternatives.insert(pattern.substr(start, bar - start));
        start = bar + 1;
    }
    // The last alternative has no bar behind it, so it is added here. A pattern without bars
    // arrives here whole.
    alternatives.insert(pattern.substr(start));
    return alternatives;
}

// The cells of a Markdown table row "| a | b | c |", trimmed.
std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::size_t start = row.find('|');
    // A cell needs a bar on both sides, so text before the first bar or after the last one is
    // ignored, and a line with fewer than two bars has no cells.
    while (start != std::string::npos) {
        const std::size_t end = row.find('|', start + 1);
        if (end == std::string::npos) break;
        std::string cell = row.substr(start + 1, end - start - 1);
        // A blank cell works too: npos as the count erases everything, and on the then empty text
        // npos + 1 wraps to 0, which is a valid position to erase from.
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        // The closing bar of one cell opens the next: "| a | b |" has bars at 0, 4 and 8 and gives
        // "a" and "b".
        start = end;
    }
    return cells;
}

// A final newline adds no empty line at the end, and a last line without a newline still counts.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first table row of a Markdown page whose first cell is `firstCell`.
std::string RowOf(const std::string& page, const std::string& firstCell)
{
    for (const std::string& line : Lines(page)) {
        const std::vector<std::string> cells = Cells(line);
        // The emptiness test must come before front(). The line must also start with the bar, so
        // indented text or prose that contains bars is not taken for a row.
        if (!cells.empty() && line.compare(0, 1, "|") == 0 && cells.front() == firstCell) return line;
    }
    // After this failure the caller searches an empty row, so it reports each word as lacking too.
    ADD_FAILURE() << "no row " << firstCell;
    return std::string();
}

// Each table is checked in both directions: the reader must turn a word into its kind, and WordOf
// must turn the kind back into the same word. A kind listed twice would leave WordOf with two
// candidates, so the set of kinds seen so far rejects it.
TEST(Vocabulary, EachTableNamesEveryKindOnceAndItsReaderReadsItsWords)
{
    using Item = CNYXUICommandEnableItemBlock;
    std::set<int> kinds;
    for (const Item::ConditionWord& entry : kEnableConditionWords) {
        EXPECT_TRUE(kinds.insert(entry.condition).second) << entry.word;
        EXPECT_NE(entry.condition, Item::ConditionNone);
        std::string upper(entry.word);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Item::ConditionOf(entry.word), entry.condition);
        EXPECT_EQ(Item::ConditionOf(upper), entry.condition) << "condition types fold ASCII letters";
        EXPECT_EQ(Item::WordOf(entry.condition), entry.word);
    }
    // The kinds are plain integers here, and values of different enumerations may coincide, so the
    // set is emptied before each new table.
    kinds.clear();
    for (const Item::OperatorWord& entry : kEnableOperatorWords) {
        EXPECT_TRUE(kinds.insert(entry.op).second) << entry.word;
        EXPECT_EQ(Item::OperatorOf(entry.word), entry.op);
        // One leading space is enough to make an operator unknown; the reader must not trim.
        EXPECT_EQ(Item::OperatorOf(" " + std::string(entry.word)), Item::OperatorNone) << "operators match exactly";
        EXPECT_EQ(Item::WordOf(entry.op), entry.word);
    }
    kinds.clear();
    for (const CNYXUICommandEnableBlock::RelationWord& entry : kEnableRelationWords) {
        EXPECT_TRUE(kinds.insert(entry.relation).second) << entry.word;
        EXPECT_EQ(CNYXUICommandEnableBlock::RelationOf(entry.word), entry.relation);
        EXPECT_EQ(CNYXUICommandEnableBlock::WordOf(entry.relation), entry.word);
    }
    kinds.clear();
    for (const NyxProcedureBodyTypeWord& entry : kProcedureBodyTypeWords) {
        EXPECT_TRUE(kinds.insert(entry.type).second) << entry.word;
        std::string lower(entry.word);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(CProcedureBody::BodyTypeOf(entry.word), entry.type);
        // This holds only while each body type has at least one capital letter. An all-lower-case
        // word would equal its lowered form and contradict the check before it.
        EXPECT_EQ(CProcedureBody::BodyTypeOf(lower), PROCEDURE_BODY_NONE) << "body types match exactly";
        EXPECT_EQ(CProcedureBody::WordOf(entry.type), entry.word);
    }
    EXPECT_EQ(LintCodeTexts().size(), std::size(kLintCodes)) << "a lint code is listed twice";
}

// Comparing whole sets catches both a table word the schema lacks and a schema word the table
// lacks. Body types and operators have just an enum, because their readers match exactly.
// Relations and condition types have a second branch with a pattern for other letter cases.
TEST(Vocabulary, SchemasListExactlyTheWordsOfTheTables)
{
    const rapidjson::Document schema = ReadSchema("command-file.schema.json");
    EXPECT_EQ(StringsAt(schema, "/definitions/procedureBody/properties/BodyType/enum"), WordsOf(kProcedureBodyTypeWords));
    EXPECT_EQ(StringsAt(schema, "/definitions/enableItem/properties/Operator/enum"), WordsOf(kEnableOperatorWords));

    // Relations and condition types: the words, and the same words in any letter case.
    EXPECT_EQ(StringsAt(schema, "/definitions/enableBlock/properties/Relation/anyOf/0/enum"),
              WordsOf(kEnableRelationWords));
    EXPECT_EQ(Alternatives(StringAt(schema, "/definitions/enableBlock/properties/Relation/anyOf/1/pattern")),
              AnyCasePatternsOf(kEnableRelationWords));
    EXPECT_EQ(StringsAt(schema, "/definitions/enableItem/properties/ConditionType/anyOf/0/enum"),
              WordsOf(kEnableConditionWords));
    EXPECT_EQ(Alternatives(StringAt(schema, "/definitions/enableItem/properties/ConditionType/anyOf/1/pattern")),
              AnyCasePatternsOf(kEnableConditionWords));

    // The members each kind requires: one alternative per kind.
    const rapidjson::Value* perKind = rapidjson::Pointer("/definitions/enableItem/anyOf").Get(schema);
    // Fatal, because the loop below dereferences the pointer.
    ASSERT_TRUE(perKind && perKind->IsArray());
    std::set<std::string> kinds;
    for (rapidjson::SizeType i = 0; i < perKind->Size(); ++i) {
        const std::set<std::string> alternatives = Alternatives(
            StringAt(schema, "/definitions/enableItem/anyOf/" + std::to_string(i) + "/properties/ConditionType/pattern"));
        // An alternative describes the members of a single kind, so its pattern may name no second
        // one.
        EXPECT_EQ(alternatives.size(), 1u);
        kinds.insert(alternatives.begin(), alternatives.end());
    }
    EXPECT_EQ(kinds, AnyCasePatternsOf(kEnableConditionWords));
    // The set comparison alone would miss a kind described twice: patterns A, A, B for the words A
    // and B give the right set but a size of 3 instead of 2.
    EXPECT_EQ(perKind->Size(), std::size(kEnableConditionWords));
}

// The schemas describe exactly the members of the member table, kind by kind (the registry's
// own bookkeeping member aside, which files do not write).
TEST(Vocabulary, SchemasDescribeExactlyTheMembersOfTheMemberTable)
{
    const rapidjson::Document commandFile = ReadSchema("command-file.schema.json");
    const rapidjson::Document enableBlockFile = ReadSchema("enable-block-file.schema.json");
    // A path that does not resolve gives an empty set without a failure of its own; the comparison
    // with the table then shows it, unless the table lists no members for that object.
    const auto namesOf = [](const rapidjson::Value& schema, const char* pointer) {
        std::set<std::string> names;
        const rapidjson::Value* properties = rapidjson::Pointer(pointer).Get(schema);
        if (properties && properties->IsObject())
            for (const auto& member : properties->GetObject()) names.insert(member.name.GetString());
        return names;
    };
    // Leaves out members flagged as registry-only, since a schema describes what authors write.
    const auto tableOf = [](EFormatObject object) {
        std::set<std::string> names;
        for (const CFormatMember& member : kFormatMembers)
            if (member.object == object && !(member.uses & kFormatMemberRegistryOnly)) names.insert(std::string(member.name));
        return names;
    };
    EXPECT_EQ(namesOf(commandFile, "/properties"), tableOf(EFormatObject::CommandFile));
    EXPECT_EQ(namesOf(enableBlockFile, "/properties"), tableOf(EFormatObject::EnableBlockFile));
    EXPECT_EQ(namesOf(commandFile, "/definitions/commandBody/properties"), tableOf(EFormatObject::CommandBody));
    EXPECT_EQ(namesOf(commandFile, "/definitions/procedureBody/properties"), tableOf(EFormatObject::ProcedureBody));
    // Custom data entries are held to the same table rows as procedures, so a member added for one
    // must appear in both schema definitions.
    EXPECT_EQ(namesOf(commandFile, "/definitions/customDataBody/properties"), tableOf(EFormatObject::ProcedureBody));
    EXPECT_EQ(namesOf(commandFile, "/definitions/enableBlock/properties"), tableOf(EFormatObject::EnableBlock));
    EXPECT_EQ(namesOf(commandFile, "/definitions/enableItem/properties"), tableOf(EFormatObject::EnableItem));
}

// Reads the page's table into a map from code to severity, compares the codes as sets, and then
// compares the severities of the codes found on both sides.
TEST(Vocabulary, AuthoringGuideListsExactlyTheLintCodesWithTheirSeverity)
{
    const std::vector<std::string> lines = Lines(ReadSource("docs/authoring.md"));
    // Cells trims its results, so the header is found whatever padding aligns the columns.
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return Cells(line) == std::vector<std::string>{"Code", "Severity", "What it means"};
    });
    ASSERT_NE(header, lines.end()) << "no lint-code table";
    std::map<std::string, std::string> severities;
    // The two rows skipped are the header and the dashes under it. The table ends at the first
    // line that does not begin with a bar.
    for (auto row = header + 2; row != lines.end() && row->compare(0, 1, "|") == 0; ++row) {
        const std::vector<std::string> cells = Cells(*row);
        // Fatal, because the cells are read by index below.
        ASSERT_EQ(cells.size(), 3u) << *row;
        std::string code = cells[0];
        // The page may write a code between backticks, while the table in the code holds the bare
        // text.
        code.erase(std::remove(code.begin(), code.end(), '`'), code.end());
        EXPECT_TRUE(severities.emplace(code, cells[1]).second) << code << " is listed twice";
    }
    std::set<std::string> documented;
    for (const auto& row : severities) documented.insert(row.first);
    EXPECT_EQ(documented, LintCodeTexts());
    for (const CLintCodeEntry& entry : kLintCodes) {
        const auto row = severities.find(std::string(entry.code));
        // A code the page lacks has already been reported by the set comparison above.
        if (row == severities.end()) continue;
        const std::string severity = CRuleLinter::SeverityText(entry.severity);
        // Only the start of the cell is compared, so the page may add a remark behind the
        // severity.
        EXPECT_EQ(row->second.substr(0, severity.size()), severity) << entry.code;
    }
}

// Walks the second table of the same page, found by its own header, with the same row rules. Here
// the texts themselves are free, but neither of them may be empty.
TEST(Vocabulary, AuthoringGuideGivesAnExampleAndAFixForEveryLintCode)
{
    const std::vector<std::string> lines = Lines(ReadSource("docs/authoring.md"));
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return Cells(line) == std::vector<std::string>{"Code", "Example", "Fix"};
    });
    ASSERT_NE(header, lines.end()) << "no table of examples and fixes";
    std::set<std::string> documented;
    for (auto row = header + 2; row != lines.end() && row->compare(0, 1, "|") == 0; ++row) {
        const std::vector<std::string> cells = Cells(*row);
        ASSERT_EQ(cells.size(), 3u) << *row;
        EXPECT_FALSE(cells[1].empty() || cells[2].empty()) << *row;
        std::string code = cells[0];
        code.erase(std::remove(code.begin(), code.end(), '`'), code.end());
        EXPECT_TRUE(documented.insert(code).second) << code << " is listed twice";
    }
    EXPECT_EQ(documented, LintCodeTexts());
}

// Checks one direction: each table word must appear in both places, while additional words there
// are not reported.
TEST(Vocabulary, FormatReferenceAndFuzzingDictionaryNameEveryWord)
{
    const std::string formats = ReadSource("docs/formats.md");
    const std::string dictionary = ReadSource("fuzz/json.dict");
    const auto check = [&](const std::string& member, const std::set<std::string>& words) {
        const std::string row = RowOf(formats, "\"" + member + "\"");
        for (const std::string& word : words) {
            // The quotes belong to the search, so a word that is just part of a longer one does
            // not count.
            EXPECT_NE(row.find("\"" + word + "\""), std::string::npos) << member << " row lacks " << word;
            // A dictionary entry is a quoted string with escaped quotes inside, such as "\"and\"".
            // The newlines on both sides demand a line of its own, so an entry with a name or
            // remark on the same line is not found.
            EXPECT_NE(dictionary.find("\n\"\\\"" + word + "\\\"\"\n"), std::string::npos) << "json.dict lacks " << word;
        }
    };
    check("ConditionType", WordsOf(kEnableConditionWords));
    check("Operator", WordsOf(kEnableOperatorWords));
    check("Relation", WordsOf(kEnableRelationWords));
    check("BodyType", WordsOf(kProcedureBodyTypeWords));
}

}  // namespace

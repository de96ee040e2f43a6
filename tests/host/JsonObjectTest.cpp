// CJsonObject and CProcedureBody: member lookup, accessors, setters, text form, document
// sharing, and the body kinds.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "host/JsonObject.h"
#include "host/NYXException.h"
#include "host/ProcedureBody.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// Exercises CJsonObject as a view of one value inside a shared JSON document, and CProcedureBody
// as a reader of procedure bodies on top of it. Most tests parse a wide text with Parse, act
// through wide names or paths, and compare the results or the whole text from ToJson, which also
// shows member order and unwanted changes. Views on inner values are built from Share and a
// pointer into the document, so they keep the document alive together. Refusals are expected as
// CNYXException with a code, and the document text must then be unchanged.
std::unique_ptr<CJsonObject> Parse(const std::wstring& text)
{
    auto object = std::make_unique<CJsonObject>();
    object->CreateFrom(text);
    return object;
}

// Lists names in document order with repeats kept, so comparing the list checks order as well as
// content. A value that is no object gives an empty list.
std::list<std::wstring> Keys(const CJsonObject& object)
{
    std::list<std::wstring> keys;
    object.GetAllKey(keys);
    return keys;
}

}  // namespace

TEST(JsonObject, MemberLookupIgnoresAsciiCaseAndTakesTheFirstMatch)
{
    // Repeated names survive parsing: "Name" and "NAME" stay two members, and so do both "dup"
    // members. Lookup has to choose between them.
    const auto object =
        Parse(L"{\"Name\":\"first\",\"NAME\":\"second\",\"name2\":\"third\",\"\u00c4b\":\"umlaut\",\"dup\":\"a\",\"dup\":\"b\"}");
    // A match needs the full length: "Nam" and "Names" find nothing although "Name" exists. "NAME"
    // gives "first", because position decides even when a later member has the exact spelling.
    const struct {
        std::wstring name;
        bool found;
        std::wstring value;
    } cases[] = {
        {L"Name", true, L"first"},  {L"name", true, L"first"},  {L"NAME", true, L"first"},
        {L"nAmE2", true, L"third"}, {L"Nam", false, L""},       {L"Names", false, L""},
        {L"\u00c4B", true, L"umlaut"},
        // Only ASCII letters fold: a lower-case umlaut is another letter.
        {L"\u00e4b", false, L""},
        {L"dup", true, L"a"},       {L"", false, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(object->IsExist(c.name), c.found) << c.name;
        // The first half of the pair says whether a string was found; the second is empty when it
        // was not.
        EXPECT_EQ(object->GetPropertyStringValue(c.name), std::make_pair(c.found, c.value)) << c.name;
    }
    // FindMember works on a bare value with a narrow name and hands back the member's value, still
    // owned by the document.
    JsonValue* raw = CJsonObject::FindMember(*object->GetValue(), "NAME");
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(raw->GetString(), "first");
}

TEST(JsonObject, NestedLookupByDottedPathOrJsonPointer)
{
    const auto object = Parse(
        L"{\"Shape\":{\"Type\":\"Rect\",\"Geometry\":{\"X\":\"10\"},\"Visible\":true},"
        L"\"Points\":[{\"X\":\"1\"},{\"X\":\"2\"}],\"a.b\":\"dotted\",\"s/t\":\"slash\",\"t~u\":\"tilde\",\"\":\"empty\"}");
    // A path that starts with "/" is read as a JSON pointer, any other as dotted. "Points.1.X"
    // steps to the array, to its element 1, {"X":"2"}, and to "2". In a pointer "~1" stands for
    // "/" and "~0" for "~", so "/s~1t" finds the member "s/t".
    const struct {
        std::wstring path;
        bool found;
        std::wstring value;
    } cases[] = {
        {L"Shape.Type", true, L"Rect"},
        {L"shape.geometry.x", true, L"10"},  // every step by the member lookup rule
        {L"Points.1.X", true, L"2"},
        {L"Points.2.X", false, L""},         // past the end
        {L"Points.01.X", false, L""},        // no leading zeros
        {L"Points.-1.X", false, L""},
        {L"Points.x", false, L""},
        {L"Shape..Type", false, L""},        // an empty segment names nothing
        {L"Shape.", false, L""},
        {L"Shape.Type.More", false, L""},    // a string has no members
        {L"a.b", false, L""},                // "." separates: use a pointer for such names
        {L"/a.b", true, L"dotted"},
        {L"/Shape/Geometry/X", true, L"10"},
        {L"/Points/0/X", true, L"1"},
        {L"/s~1t", true, L"slash"},
        {L"/t~0u", true, L"tilde"},
        {L"/t~2u", false, L""},              // not an escape
        {L"/", true, L"empty"},              // the member named ""
        {L"Missing.Type", false, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(object->GetPathStringValue(c.path), std::make_pair(c.found, c.value)) << c.path;

    // A found bool gives (true, value); a member of another type gives (false, false), the same as
    // a missing one.
    EXPECT_EQ(object->GetPathBoolValue(L"Shape.Visible"), std::make_pair(true, true));
    EXPECT_EQ(object->GetPathBoolValue(L"Shape.Type"), std::make_pair(false, false));
    // For reading, the empty path names the value itself. The path setter refuses it with
    // E_INVALIDARG.
    EXPECT_EQ(object->FindPath(L""), object->GetValue());
    JsonValue* geometry = object->FindPath(L"Shape.Geometry");
    ASSERT_NE(geometry, nullptr);
    EXPECT_TRUE(geometry->IsObject());
    // Both static lookups start at the value passed in, not at the root, and must reach the same
    // member although the case of the names differs.
    EXPECT_EQ(CJsonObject::FindPath(*geometry, "X"), CJsonObject::FindMember(*geometry, "x"));
}

TEST(JsonObject, PathSetterWritesTheFirstMatchOrCreatesTheWay)
{
    // "Type" and "type" both match "shape.TYPE"; the write must reach the first and leave "second"
    // alone.
    const auto object = Parse(L"{\"Shape\":{\"Type\":\"Rect\",\"type\":\"second\"},\"Points\":[{\"X\":\"1\"}],\"Name\":\"n\"}");
    object->SetPathStringValue(L"shape.TYPE", L"Ellipse");       // the first match, by the lookup rule
    object->SetPathStringValue(L"Shape.Style.Colour", L"red");   // a missing object on the way
    object->SetPathStringValue(L"Points.0.X", L"5");              // an array element by index
    object->SetPathStringValue(L"/View/a.b", L"dotted");          // a pointer, for names with "."
    object->SetPathStringValue(L"Name", L"\u00e9");               // one member, as SetStringValue
    // Members created on the way go to the end of their object: "Style" after "type", and "View"
    // after "Name".
    EXPECT_EQ(object->ToJson(),
              L"{\"Shape\":{\"Type\":\"Ellipse\",\"type\":\"second\",\"Style\":{\"Colour\":\"red\"}},"
              L"\"Points\":[{\"X\":\"5\"}],\"Name\":\"\u00e9\",\"View\":{\"a.b\":\"dotted\"}}");
    EXPECT_EQ(object->GetPathStringValue(L"Shape.Style.Colour"), std::make_pair(true, std::wstring(L"red")));

    // Refused paths raise and leave the document as it was.
    const std::wstring before = object->ToJson();
    // Two kinds of refusal: a path that is empty or badly formed gives E_INVALIDARG, while a
    // well-formed path that meets a value it cannot step into gives NYX_E_JSON_NOT_OBJECT.
    // "Name.A.B.C" already stops at "A", since "Name" holds a string.
    const struct {
        std::wstring path;
        HRESULT code;
    } refused[] = {
        {L"", E_INVALIDARG},
        {L"Shape..Type", E_INVALIDARG},
        {L"/t~2u", E_INVALIDARG},
        {L"Name.More", NYX_E_JSON_NOT_OBJECT},         // a string has no members
        {L"Points.1.X", NYX_E_JSON_NOT_OBJECT},        // past the array's end
        {L"Points.x", NYX_E_JSON_NOT_OBJECT},          // an array takes indexes only
        {L"Name.A.B.C", NYX_E_JSON_NOT_OBJECT},
    };
    for (const auto& c : refused) {
        try {
            object->SetPathStringValue(c.path, L"x");
            ADD_FAILURE() << "no exception for " << WideToUtf8(c.path);
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << WideToUtf8(c.path);
        }
        // Comparing the whole text also catches objects created on the way before the refusal.
        EXPECT_EQ(object->ToJson(), before) << WideToUtf8(c.path);
    }
    std::wstring deep;
    // The loop includes its limit, so with a limit of 512 it adds 513 "a." segments. Creating them
    // under the root would nest objects 514 deep.
    for (unsigned i = 0; i <= kMaxJsonDepth; ++i) deep += L"a.";
    deep += L"b";
    EXPECT_THROW(object->SetPathStringValue(deep, L"x"), CNYXException);
    EXPECT_EQ(object->ToJson(), before);
}

TEST(JsonObject, AccessorsReportTypeMismatchesAsNotFound)
{
    // "sb" holds the text "true" and "n" a number; the accessors convert neither.
    const auto object = Parse(L"{\"s\":\"text\",\"t\":true,\"f\":false,\"n\":12,\"z\":null,\"o\":{},\"sb\":\"true\"}");
    EXPECT_EQ(object->GetPropertyStringValue(L"s"), std::make_pair(true, std::wstring(L"text")));
    EXPECT_EQ(object->GetPropertyStringValue(L"n"), std::make_pair(false, std::wstring()));
    EXPECT_EQ(object->GetPropertyStringValue(L"t"), std::make_pair(false, std::wstring()));
    EXPECT_EQ(object->GetPropertyStringValue(L"missing"), std::make_pair(false, std::wstring()));
    EXPECT_EQ(object->GetPropertyBoolValue(L"t"), std::make_pair(true, true));
    // Found with the value false. Only the first half of the pair tells this from a missing
    // member.
    EXPECT_EQ(object->GetPropertyBoolValue(L"F"), std::make_pair(true, false));
    EXPECT_EQ(object->GetPropertyBoolValue(L"sb"), std::make_pair(false, false));
    EXPECT_EQ(object->GetPropertyBoolValue(L"z"), std::make_pair(false, false));
    EXPECT_EQ(object->GetPropertyBoolValue(L"missing"), std::make_pair(false, false));
    // A null member exists, although the bool accessor reports it as not found.
    EXPECT_TRUE(object->IsExist(L"z"));
}

TEST(JsonObject, ValuesThatAreNoObjectsFindNothingAndRefuseSetters)
{
    const auto array = Parse(L"[\"x\",{\"a\":\"y\"}]");
    // Both views share the array's document and point at its elements, the string "x" and the
    // object.
    CJsonObject onString(array->Share(), &(*array->GetValue())[0]);
    CJsonObject onObject(array->Share(), &(*array->GetValue())[1]);

    EXPECT_FALSE(array->IsObject());
    EXPECT_FALSE(array->IsExist(L"a"));
    EXPECT_FALSE(onString.IsExist(L"a"));
    EXPECT_TRUE(Keys(onString).empty());
    onString.RemoveMember(L"a");  // no error
    EXPECT_EQ(onObject.GetPropertyStringValue(L"a").second, L"y");

    // Covers an array root and a string inside it; the refusal message has to name the member in
    // square brackets.
    for (CJsonObject* target : {array.get(), &onString}) {
        try {
            target->SetStringValue(L"a", L"v");
            ADD_FAILURE() << "set a member on a value that is no object";
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), NYX_E_JSON_NOT_OBJECT);
            EXPECT_NE(e.GetMessage().find(L"[a]"), std::wstring::npos);
        }
        EXPECT_THROW(target->SetBoolValue(L"a", true), CNYXException);
    }
    // Four refused writes and one removal without effect must leave the text as it was parsed.
    EXPECT_EQ(array->ToJson(), L"[\"x\",{\"a\":\"y\"}]");
}

TEST(JsonObject, SettersWriteTheFirstMatchOrAppend)
{
    // Setting "KEY" writes to the first match and keeps its spelling "Key"; the later "key" stays
    // "shadow". "Flag" changes from text to bool in place.
    const auto object = Parse(L"{\"Key\":\"old\",\"key\":\"shadow\",\"Flag\":\"text\"}");
    object->SetStringValue(L"KEY", L"new \u00e4");
    object->SetBoolValue(L"flag", true);
    object->SetStringValue(L"added", L"x");
    object->SetBoolValue(L"IgnoreDeleteParameter", false);

    // Overwritten members keep their position, and new ones are appended in the order they were
    // set.
    EXPECT_EQ(Keys(*object), (std::list<std::wstring>{L"Key", L"key", L"Flag", L"added", L"IgnoreDeleteParameter"}));
    // Gives the new text and not "shadow": the first match wins over the later member spelled
    // exactly "key".
    EXPECT_EQ(object->GetPropertyStringValue(L"key").second, L"new \u00e4");
    EXPECT_EQ(object->GetPropertyBoolValue(L"FLAG"), std::make_pair(true, true));
    EXPECT_EQ(object->GetPropertyBoolValue(L"IgnoreDeleteParameter"), std::make_pair(true, false));
    EXPECT_EQ(object->ToJson(),
              L"{\"Key\":\"new \u00e4\",\"key\":\"shadow\",\"Flag\":true,\"added\":\"x\",\"IgnoreDeleteParameter\":false}");
}

TEST(JsonObject, RemoveMemberTakesEveryMatchAndKeepsTheOrder)
{
    const auto object = Parse(L"{\"x\":1,\"ExtParameter\":{},\"y\":2,\"extparameter\":3,\"z\":4}");
    // Removal takes both matches, where a setter touches just the first; one left behind would
    // become visible to the next lookup. Order counts too: filling each gap with the last member
    // would give x, z, y.
    object->RemoveMember(L"EXTPARAMETER");
    EXPECT_EQ(Keys(*object), (std::list<std::wstring>{L"x", L"y", L"z"}));
    object->RemoveMember(L"absent");
    EXPECT_EQ(object->ToJson(), L"{\"x\":1,\"y\":2,\"z\":4}");
}

TEST(JsonObject, DefaultObjectIsAnEmptyObjectOfItsOwn)
{
    CJsonObject a;
    CJsonObject b;
    EXPECT_TRUE(a.IsObject());
    // Separate documents, so a write through one default object cannot show up in the other.
    EXPECT_NE(a.Share(), b.Share());
    EXPECT_EQ(a.GetValue(), a.GetDocument());
    EXPECT_EQ(a.ToJson(), L"{}");
    a.SetStringValue(L"only", L"a");
    EXPECT_EQ(b.ToJson(), L"{}");
    EXPECT_EQ(a.GetLastErrorCode(), S_OK);
    // The error code is state kept by the object and reads back as set.
    a.SetLastErrorCode(NYX_E_JSON_MEMBER_WRONG_TYPE);
    EXPECT_EQ(a.GetLastErrorCode(), NYX_E_JSON_MEMBER_WRONG_TYPE);
}

TEST(JsonObject, ToJsonIsCompactAndEscapes)
{
    // The escaped NUL sits in the middle of the string, so reading and writing must go by length;
    // stopping at the NUL would lose the newline's neighbours after it, here the quote. The umlaut
    // is written as itself, not as an escape.
    const auto object = Parse(L"{ \"a\" : [ 1 , 2.5 , true ] ,\n \"b\" : \"\u00fc\\n\\u0000\\\"\" , \"c\":{} }");
    EXPECT_EQ(object->ToJson(), L"{\"a\":[1,2.5,true],\"b\":\"\u00fc\\n\\u0000\\\"\",\"c\":{}}");
}

TEST(JsonObject, SharedDocumentOutlivesTheObjectThatReadIt)
{
    auto owner = Parse(L"{\"Procedures\":[{\"BodyName\":\"lib\"}]}");
    // A pointer into the document's memory, valid only while some owner keeps the document alive.
    JsonValue* element = &(*owner->GetValue())["Procedures"][0];
    // A weak pointer observes the document without being one of its owners.
    std::weak_ptr<JsonDocument> watch = owner->Share();
    auto body = std::make_unique<CProcedureBody>(owner->Share(), element);
    // From here the body's share is the only owner, and its element pointer must still work.
    owner.reset();

    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(body->GetBodyName(), L"lib");
    // Writing still works too, because the new member's memory comes from the shared document's
    // own pool.
    body->SetStringValue(L"ProcedureName", L"Run");
    EXPECT_EQ(body->ToJson(), L"{\"BodyName\":\"lib\",\"ProcedureName\":\"Run\"}");
    body.reset();
    // With the last owner gone the document is freed, so views and documents do not hold each
    // other in a cycle.
    EXPECT_TRUE(watch.expired());
}

TEST(JsonObject, ObjectWithoutDocumentRefersToANewEmptyRoot)
{
    // Without a document the object makes its own, and a null value pointer means the root. That
    // root is null, so the text is "null" and not the "{}" of a default object.
    CJsonObject object(nullptr, nullptr);
    ASSERT_NE(object.GetDocument(), nullptr);
    EXPECT_EQ(object.GetValue(), object.GetDocument());
    EXPECT_FALSE(object.IsExist(L"a"));
    EXPECT_EQ(object.ToJson(), L"null");
}

TEST(JsonObject, SmallDocumentsReserveASmallPool)
{
    JsonDocumentPtr document = MakeJsonDocument();
    EXPECT_TRUE(document->IsNull());
    // A new document holds null, and RapidJSON allows AddMember on objects only, so the type has
    // to be set first.
    document->SetObject();
    document->AddMember("BodyType", "C++DLL", document->GetAllocator());
    // A deep copy taken from the same pool, so the bound below covers the value twice.
    JsonValue copy(*document, document->GetAllocator());
    // Capacity counts the memory reserved, not the bytes in use, so one chunk of RapidJSON's
    // default size would show here.
    EXPECT_LE(document->GetAllocator().Capacity(), 4 * kSmallJsonChunk);

    // A document read from a short text is sized by the text, not by the default 64 KiB.
    CJsonObject read;
    read.CreateFrom(L"{\"BodyType\":\"C++DLL\",\"BodyName\":\"lib\",\"ProcedureName\":\"Run\"}");
    EXPECT_LE(read.GetDocument()->GetAllocator().Capacity(), 4 * kSmallJsonChunk);
}

TEST(ProcedureBody, KindComesFromTheExactBodyTypeText)
{
    // The body type is compared as it stands: other case, a trailing space, a number or a missing
    // member all give PROCEDURE_BODY_NONE.
    const struct {
        std::wstring json;
        PROCEDURE_BODY_TYPE kind;
    } cases[] = {
        {L"{\"BodyType\":\"C++DLL\"}", PROCEDURE_BODY_DLL},
        {L"{\"BodyType\":\"COM\"}", PROCEDURE_BODY_COM},
        {L"{\"bodytype\":\"COM\"}", PROCEDURE_BODY_COM},  // member names fold, values do not
        {L"{\"BodyType\":\"c++dll\"}", PROCEDURE_BODY_NONE},
        {L"{\"BodyType\":\"Com\"}", PROCEDURE_BODY_NONE},
        {L"{\"BodyType\":\"COM \"}", PROCEDURE_BODY_NONE},
        {L"{\"BodyType\":2}", PROCEDURE_BODY_NONE},
        {L"{}", PROCEDURE_BODY_NONE},
    };
    for (const auto& c : cases) {
        CProcedureBody body;
        body.CreateFrom(c.json);
        EXPECT_EQ(body.GetInternalBodyType(), c.kind) << c.json;
    }
}

TEST(ProcedureBody, ReadsItsNamesAndToleratesValuesThatAreNoObjects)
{
    auto document = Parse(L"[{\"BODYNAME\":\"libshapes\",\"procedurename\":\"Align\",\"BodyType\":\"C++DLL\"},\"text\",7]");
    // The elements are an object, the string "text" and the number 7. The reference stays valid
    // because `document` lives to the end of the test.
    JsonValue& array = *document->GetValue();
    CProcedureBody body(document->Share(), &array[0]);
    EXPECT_EQ(body.GetBodyType(), L"C++DLL");
    EXPECT_EQ(body.GetBodyName(), L"libshapes");
    EXPECT_EQ(body.GetProcedureName(), L"Align");

    // On the string and the number the getters give NONE and empty names instead of raising, so a
    // caller can probe any array element.
    for (unsigned i : {1u, 2u}) {
        CProcedureBody odd(document->Share(), &array[i]);
        EXPECT_EQ(odd.GetInternalBodyType(), PROCEDURE_BODY_NONE);
        EXPECT_EQ(odd.GetBodyType(), L"");
        EXPECT_EQ(odd.GetBodyName(), L"");
        EXPECT_EQ(odd.GetProcedureName(), L"");
        EXPECT_FALSE(odd.IsExist(L"Parameter"));
    }
}

namespace {

// An object on a new document holding `depth` nested arrays ("[[...]]"), built in memory
// without the reader, from the innermost array outwards.
CJsonObject NestedArrays(unsigned depth)
{
    JsonDocumentPtr document = MakeJsonDocument();
    auto& allocator = document->GetAllocator();
    JsonValue inner(rapidjson::kArrayType);
    // Starts at 1 because `inner` is already one array: depth 3 takes two passes, and depth 0
    // still gives one array. PushBack and the assignment move values in RapidJSON, so no level is
    // copied.
    for (unsigned level = 1; level < depth; ++level) {
        JsonValue outer(rapidjson::kArrayType);
        outer.PushBack(inner, allocator);
        inner = outer;
    }
    // The cast selects the value's Swap, which exchanges the root alone and leaves the pool that
    // owns the arrays with the document.
    static_cast<JsonValue&>(*document).Swap(inner);
    return CJsonObject(document, nullptr);
}

}  // namespace

TEST(JsonObject, ToJsonRefusesValuesNestedDeeperThanTheReaderAccepts)
{
    // What the reader accepts is written; deeper values raise instead of overflowing the stack.
    EXPECT_EQ(NestedArrays(kMaxJsonDepth).ToJson(),
              std::wstring(kMaxJsonDepth, L'[') + std::wstring(kMaxJsonDepth, L']'));
    // One level past the limit checks the boundary; 100,000 levels check that the depth is noticed
    // before recursion can use up the stack.
    for (unsigned depth : {kMaxJsonDepth + 1, 100000u}) {
        SCOPED_TRACE(depth);
        const CJsonObject deep = NestedArrays(depth);
        try {
            deep.ToJson();
            ADD_FAILURE() << "no exception";
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), NYX_E_JSON_TOO_DEEP);
            // The message has to state the limit, 512.
            EXPECT_NE(e.GetMessage().find(L"512"), std::wstring::npos) << WideToUtf8(e.GetMessage());
        }
    }
}

// UUID texts: the 36-character parse, the brace forms, conversion back, and new UUIDs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ComRuntime.h"
#include "platform/Guid.h"
#include "platform/TextConvert.h"

namespace {

// The same value as the texts below: the first three groups are the numeric fields, and the eight
// single bytes are the fourth group (8B 09) followed by the last one (BD to 05).
constexpr GUID kSample = MakeGuid(0x7CA8589B, 0x945E, 0x4942, 0x8B, 0x09, 0xBD, 0xF1, 0xDA, 0xAB, 0xF7, 0x05);

}  // namespace

TEST(Guid, UuidFromStringAcceptsExactly36Characters)
{
    // 36 characters are 32 hex digits and four hyphens in fixed places. Several bad rows keep that
    // length on purpose, so a length check alone would pass them: the moved separator, the 32
    // digits padded with "aaaa", and the "+" or space in place of a digit, which lenient number
    // parsers may accept.
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"7ca8589b-945e-4942-8b09-bdf1daabf705", true},
        {L"7CA8589B-945E-4942-8B09-BDF1DAABF705", true},
        {L"7Ca8589b-945E-4942-8b09-BDF1daabf705", true},
        {L"7ca8589b-945e-4942-8b09-bdf1daabf70", false},     // 35
        {L"7ca8589b-945e-4942-8b09-bdf1daabf7055", false},   // 37
        {L"{7ca8589b-945e-4942-8b09-bdf1daabf705}", false},  // braces
        {L"{7ca8589b-945e-4942-8b09-bdf1daabf70}", false},
        {L"7ca8589g-945e-4942-8b09-bdf1daabf705", false},    // bad hex
        {L"7ca8589b-945e-4942-8b09-bdf1daabf7 5", false},
        {L"7ca8589b_945e-4942-8b09-bdf1daabf705", false},    // separator
        {L"7ca8589b-945e-4942-8b0-9bdf1daabf705", false},    // separator moved
        {L"7ca8589b945e49428b09bdf1daabf705aaaa", false},    // no separators
        {L"+ca8589b-945e-4942-8b09-bdf1daabf705", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // Starts from a known value, so that a failed parse can be shown to have written nothing
        // to the output, not even the groups before the bad character.
        UUID uuid = GUID_NULL;
        EXPECT_EQ(UuidFromStringW(c.text, &uuid), c.valid ? RPC_S_OK : RPC_S_INVALID_STRING_UUID) << WideToUtf8(c.text);
        if (c.valid) {
            EXPECT_EQ(uuid, kSample) << WideToUtf8(c.text);
        } else {
            EXPECT_EQ(uuid, GUID_NULL) << "left untouched: " << WideToUtf8(c.text);
        }
    }
    UUID uuid;
    EXPECT_EQ(UuidFromStringW(nullptr, &uuid), RPC_S_INVALID_STRING_UUID);
    // A missing output pointer gives the same code as a bad text; CLSIDFromString below tells the
    // two apart.
    EXPECT_EQ(UuidFromStringW(L"7ca8589b-945e-4942-8b09-bdf1daabf705", nullptr), RPC_S_INVALID_STRING_UUID);
}

TEST(Guid, BraceFormsAndBack)
{
    EXPECT_EQ(GuidToString(kSample), L"{7CA8589B-945E-4942-8B09-BDF1DAABF705}");
    // Braces are optional here but must come as one matching pair: one alone, a doubled pair or
    // round brackets are refused.
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"{7CA8589B-945E-4942-8B09-BDF1DAABF705}", true},
        {L"{7ca8589b-945e-4942-8b09-bdf1daabf705}", true},
        {L"7ca8589b-945e-4942-8b09-bdf1daabf705", true},
        {L"{7ca8589b-945e-4942-8b09-bdf1daabf705", false},
        {L"7ca8589b-945e-4942-8b09-bdf1daabf705}", false},
        {L"(7ca8589b-945e-4942-8b09-bdf1daabf705)", false},
        {L"{{7ca8589b-945e-4942-8b09-bdf1daabf705}}", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        GUID guid = GUID_NULL;
        EXPECT_EQ(GuidFromString(c.text, guid), c.valid) << WideToUtf8(c.text);
        if (c.valid) {
            EXPECT_EQ(guid, kSample);
        }
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(L"{7ca8589b-945e-4942-8b09-bdf1daabf705}", &clsid), S_OK);
    EXPECT_EQ(clsid, kSample);
    // CLSIDFromString is stricter than GuidFromString: the text without braces, accepted above,
    // fails here, as does anything after the closing brace.
    EXPECT_EQ(CLSIDFromString(L"7ca8589b-945e-4942-8b09-bdf1daabf705", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(L"{7ca8589b-945e-4942-8b09-bdf1daabf705}x", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(L"{7ca8589b-945e-4942-8b09-bdf1daabf705}", nullptr), E_INVALIDARG);

    // StringFromCLSID allocates the text and the caller owns it, to be released with
    // CoTaskMemFree. The text from UuidToStringW goes to RpcStringFreeW instead, which takes the
    // pointer's address and sets it to null. The two also differ in form: upper case in braces
    // against lower case without.
    wchar_t* text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_STREQ(text, L"{7CA8589B-945E-4942-8B09-BDF1DAABF705}");
    CoTaskMemFree(text);

    ASSERT_EQ(UuidToStringW(&kSample, &text), RPC_S_OK);
    EXPECT_STREQ(text, L"7ca8589b-945e-4942-8b09-bdf1daabf705");
    EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
}

TEST(Guid, OrderingIsTotalAndConsistentWithEquality)
{
    GUID a = kSample, b = kSample;
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    // Only the last byte differs, 05 against 06, so the comparison has to run through all of Data4
    // to order the two.
    b.Data4[7] = 0x06;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a != b);
    b = kSample;
    // Everything else is equal again, so Data1 alone decides.
    b.Data1 = 0;
    EXPECT_TRUE(b < a);
}

TEST(Guid, CreatedUuidsAreRandomVersion4)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i) {
        UUID uuid;
        ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
        // The version is the top four bits of Data3; in the sample above, 0x4942 >> 12 gives 4.
        EXPECT_EQ(uuid.Data3 >> 12, 4) << "version";
        // The variant is the top two bits, which must be 10, so the byte lies between 0x80 and
        // 0xBF; for the sample, 0x8B & 0xC0 is 0x80.
        EXPECT_EQ(uuid.Data4[0] & 0xC0, 0x80) << "variant";
        wchar_t* text = nullptr;
        ASSERT_EQ(UuidToStringW(&uuid, &text), RPC_S_OK);
        EXPECT_EQ(std::wcslen(text), 36u);
        UUID back;
        EXPECT_EQ(UuidFromStringW(text, &back), RPC_S_OK);
        EXPECT_EQ(back, uuid);
        // The set stores its own copy, so the text can be freed right after.
        seen.insert(text);
        RpcStringFreeW(&text);
    }
    // A set drops duplicates, so 200 entries mean that no two of the created UUIDs were equal.
    EXPECT_EQ(seen.size(), 200u);
}

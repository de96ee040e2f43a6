// String tables in three languages with English fallback, the resource handle behind
// CString::LoadString/Format(id), the UI language defaults, and the extension-module frame.
#include <gtest/gtest.h>

#include <iterator>

#include "platform/CString.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks text lookup by module, language and id, the choice of UI language, and the lifetime of
// extension-module libraries. The fixture registers three tables of unequal size under one made-up
// module handle, so that a text left out of a Chinese table can be seen to come from the English
// one. The tables, the chosen language and the resource handle outlive a single test, so TearDown
// puts them back. The environment tests need no explicit language to be in force, which the reset
// to 0 provides.
constexpr UINT kGreeting = 100;
constexpr UINT kEnglishOnly = 101;
constexpr UINT kFormat = 102;
// Present in none of the tables, so that the English fallback fails as well.
constexpr UINT kMissing = 199;

const StringTableEntry kEnglish[] = {
    {kGreeting, L"Hello"},
    {kEnglishOnly, L"Only in English"},
    {kFormat, L"Command ID Existed! <%s> %d"},
};
// kEnglishOnly is left out on purpose of the lookup: asking for it in this language has to reach
// the English table.
const StringTableEntry kSimplified[] = {
    {kGreeting, L"\u4F60\u597D"},
    {kFormat, L"\u547D\u4EE4\u914D\u7F6E\u91CD\u590D <%s> %d"},
};
// With only the greeting here, kFormat shows that Traditional falls back to English and not to
// Simplified, which does have that id.
const StringTableEntry kTraditional[] = {
    {kGreeting, L"\u59B3\u597D"},
};

// Any address works as a module handle for the tables; a local object gives a unique one.
int g_moduleTag;
HINSTANCE const kModule = &g_moduleTag;

// Registers the three tables for the test module and selects a language for the scope.
class StringTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NyxRegisterStringTable(kModule, LANG_ENGLISH_US, kEnglish, std::size(kEnglish));
        NyxRegisterStringTable(kModule, LANG_CHINESE_SIMPLIFIED, kSimplified, std::size(kSimplified));
        NyxRegisterStringTable(kModule, LANG_CHINESE_TRADITIONAL, kTraditional, std::size(kTraditional));
        // Read before a test body can replace it, so that TearDown restores the value from before
        // the test.
        m_savedHandle = AfxGetResourceHandle();
    }
    void TearDown() override
    {
        NyxUnregisterStringTables(kModule);
        // 0 drops the explicit language; without this the environment tests would keep reading the
        // last language set here.
        NyxSetUILanguage(0);
        AfxSetResourceHandle(m_savedHandle);
    }
    // The marker text tells a failed lookup apart from an entry that is found but empty.
    static std::wstring Load(UINT id)
    {
        std::wstring text;
        return NyxLoadString(kModule, id, text) ? text : std::wstring(L"<absent>");
    }
    HINSTANCE m_savedHandle = nullptr;
};

}  // namespace

TEST_F(StringTableTest, ThreeLanguagesWithEnglishFallback)
{
    const struct {
        LANGID language;
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {LANG_ENGLISH_US, kGreeting, L"Hello"},
        {LANG_CHINESE_SIMPLIFIED, kGreeting, L"\u4F60\u597D"},
        {LANG_CHINESE_TRADITIONAL, kGreeting, L"\u59B3\u597D"},
        {LANG_CHINESE_SIMPLIFIED, kEnglishOnly, L"Only in English"},
        {LANG_CHINESE_TRADITIONAL, kFormat, L"Command ID Existed! <%s> %d"},
        {1031, kGreeting, L"Hello"},  // a language without a table reads English
        {LANG_ENGLISH_US, kMissing, L"<absent>"},
        {LANG_CHINESE_SIMPLIFIED, kMissing, L"<absent>"},
    };
    // The tables stay registered while the language changes, so the table must be picked at each
    // lookup, not at registration.
    for (const auto& c : cases) {
        NyxSetUILanguage(c.language);
        EXPECT_EQ(Load(c.id), c.text) << c.language << "/" << c.id;
    }
}

TEST_F(StringTableTest, LoadStringCopiesWithinTheBuffer)
{
    NyxSetUILanguage(LANG_ENGLISH_US);
    wchar_t buffer[16];
    EXPECT_EQ(LoadStringW(kModule, kGreeting, buffer, 16), 5);
    EXPECT_STREQ(buffer, L"Hello");
    // Room for 3 means two characters and the terminator: "Hello" is cut to "He", and the result 2
    // leaves the terminator out.
    EXPECT_EQ(LoadStringW(kModule, kGreeting, buffer, 3), 2);
    EXPECT_STREQ(buffer, L"He");
    // The buffer still holds "He" here, so the empty string below shows that a failed load clears
    // it.
    EXPECT_EQ(LoadStringW(kModule, kMissing, buffer, 16), 0);
    EXPECT_STREQ(buffer, L"");
    // A size of 0 leaves no room even for the terminator, so nothing is copied and the result is
    // 0.
    EXPECT_EQ(LoadStringW(kModule, kGreeting, buffer, 0), 0);
    EXPECT_EQ(LoadStringW(kModule, kGreeting, nullptr, 16), 0);
    // Its address differs from the registered handle, so the same id that was found above is
    // unknown under it.
    int otherModule = 0;
    EXPECT_EQ(LoadStringW(&otherModule, kGreeting, buffer, 16), 0);
}

TEST_F(StringTableTest, CStringReadsTheCurrentResourceModule)
{
    NyxSetUILanguage(LANG_CHINESE_SIMPLIFIED);
    CString text;
    AfxSetResourceHandle(nullptr);  // the executable, which has no such table
    EXPECT_FALSE(text.LoadString(kGreeting));
    // Filled first so that the empty result shows Format clearing the text when the format id is
    // not found.
    text = L"kept";
    text.Format(kFormat, L"x", 1);
    EXPECT_TRUE(text.IsEmpty());

    AfxSetResourceHandle(kModule);
    EXPECT_TRUE(text.LoadString(kGreeting));
    EXPECT_EQ(text, L"\u4F60\u597D");
    text.Format(kFormat, L"Open", 7);
    EXPECT_EQ(text, L"\u547D\u4EE4\u914D\u7F6E\u91CD\u590D <Open> 7");
    NyxSetUILanguage(LANG_CHINESE_TRADITIONAL);
    text.Format(kFormat, L"Open", 7);  // not translated: the English text
    EXPECT_EQ(text, L"Command ID Existed! <Open> 7");
}

TEST_F(StringTableTest, NullHandleMeansTheExecutable)
{
    EXPECT_EQ(AfxGetResourceHandle(), m_savedHandle);
    // Registered under null but read through the real handle, then removed through the real handle
    // and read under null: both must lead to the same tables.
    NyxRegisterStringTable(nullptr, LANG_ENGLISH_US, kEnglish, std::size(kEnglish));
    NyxSetUILanguage(LANG_ENGLISH_US);
    std::wstring text;
    EXPECT_TRUE(NyxLoadString(GetModuleHandleW(nullptr), kGreeting, text));
    EXPECT_EQ(text, L"Hello");
    // TearDown unregisters only kModule, so the executable's table has to be removed here or it
    // would stay for later tests.
    NyxUnregisterStringTables(GetModuleHandleW(nullptr));
    EXPECT_FALSE(NyxLoadString(nullptr, kGreeting, text));
}

TEST(UILanguage, DefaultsFromTheEnvironment)
{
    // The columns run from the highest priority to the lowest, and the first usable value decides.
    // "99999999" is skipped as unusable, so LANG's "zh_TW" gives Traditional.
    const struct {
        const char* nyxLang;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LANGID expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, LANG_ENGLISH_US},
        {nullptr, nullptr, nullptr, "zh_CN.UTF-8", LANG_CHINESE_SIMPLIFIED},
        {nullptr, nullptr, nullptr, "zh_SG", LANG_CHINESE_SIMPLIFIED},
        {nullptr, nullptr, nullptr, "zh-Hans", LANG_CHINESE_SIMPLIFIED},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", LANG_CHINESE_TRADITIONAL},
        {nullptr, nullptr, nullptr, "zh_HK", LANG_CHINESE_TRADITIONAL},
        {nullptr, nullptr, nullptr, "zh_MO.UTF-8@x", LANG_CHINESE_TRADITIONAL},
        {nullptr, nullptr, nullptr, "ZH_hant", LANG_CHINESE_TRADITIONAL},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", LANG_ENGLISH_US},
        {nullptr, nullptr, nullptr, "C", LANG_ENGLISH_US},
        {nullptr, nullptr, "zh_TW", "zh_CN", LANG_CHINESE_TRADITIONAL},  // LC_MESSAGES before LANG
        {nullptr, "en_US", "zh_TW", "zh_CN", LANG_ENGLISH_US},           // LC_ALL before both
        {"2052", "en_US", nullptr, nullptr, LANG_CHINESE_SIMPLIFIED},    // NYX_LANG before the locale
        {"zh_TW", nullptr, nullptr, "zh_CN", LANG_CHINESE_TRADITIONAL},
        {"1033", nullptr, nullptr, "zh_CN", LANG_ENGLISH_US},
        {"", nullptr, nullptr, "zh_CN", LANG_CHINESE_SIMPLIFIED},        // empty: not set
        {"99999999", nullptr, nullptr, "zh_TW", LANG_CHINESE_TRADITIONAL},  // no language id: ignored
    };
    for (const auto& c : cases) {
        // All four variables are set in every round, so the locale of the machine running the test
        // cannot decide a case. The guards end with the round.
        nyxtest::ScopedEnv nyxLang("NYX_LANG", c.nyxLang);
        nyxtest::ScopedEnv lcAll("LC_ALL", c.lcAll);
        nyxtest::ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        nyxtest::ScopedEnv lang("LANG", c.lang);
        // Asked again after each change of the environment, so a default remembered from the first
        // call would fail here.
        EXPECT_EQ(NyxGetUILanguage(), c.expected)
            << (c.nyxLang ? c.nyxLang : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(UILanguage, ExplicitSettingWinsUntilReset)
{
    nyxtest::ScopedEnv lang("LANG", "zh_CN.UTF-8");
    nyxtest::ScopedEnv nyxLang("NYX_LANG", nullptr);
    nyxtest::ScopedEnv lcAll("LC_ALL", nullptr);
    nyxtest::ScopedEnv lcMessages("LC_MESSAGES", nullptr);
    NyxSetUILanguage(LANG_CHINESE_TRADITIONAL);
    EXPECT_EQ(NyxGetUILanguage(), LANG_CHINESE_TRADITIONAL);
    NyxSetUILanguage(0);
    EXPECT_EQ(NyxGetUILanguage(), LANG_CHINESE_SIMPLIFIED);
}

TEST(ExtensionModule, InitCreatesAndTermDeletesTheLibraries)
{
    int tagA = 0, tagB = 0;
    AFX_EXTENSION_MODULE a = {FALSE, nullptr, nullptr}, b = {FALSE, nullptr, nullptr};
    // A null module handle is refused, and the frame stays uninitialized.
    EXPECT_FALSE(AfxInitExtensionModule(a, nullptr));
    EXPECT_FALSE(a.bInitialized);
    ASSERT_TRUE(AfxInitExtensionModule(a, &tagA));
    ASSERT_TRUE(AfxInitExtensionModule(b, &tagB));
    EXPECT_TRUE(a.bInitialized);
    EXPECT_EQ(a.hModule, &tagA);
    EXPECT_EQ(a.hResource, &tagA);

    // Later counts are compared with this one, so libraries that already exist do not disturb the
    // test.
    const std::size_t before = NyxDynLinkLibraryCount();
    auto* libraryA = new CDynLinkLibrary(a, FALSE);  // owned by the module frame
    new CDynLinkLibrary(b, TRUE);
    EXPECT_EQ(libraryA->m_hModule, &tagA);
    EXPECT_EQ(libraryA->m_hResource, &tagA);
    EXPECT_FALSE(libraryA->m_bSystem);
    EXPECT_EQ(NyxDynLinkLibraryCount(), before + 2);

    // This deletes libraryA, so the pointer must not be used from here on.
    AfxTermExtensionModule(a, FALSE);  // only a's library goes
    EXPECT_FALSE(a.bInitialized);
    EXPECT_EQ(NyxDynLinkLibraryCount(), before + 1);
    AfxTermExtensionModule(a, FALSE);  // twice is harmless
    EXPECT_EQ(NyxDynLinkLibraryCount(), before + 1);
    AfxTermExtensionModule(b, FALSE);
    EXPECT_EQ(NyxDynLinkLibraryCount(), before);
}

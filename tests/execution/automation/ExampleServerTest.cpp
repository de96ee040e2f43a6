// The drawing example's automation server "NYXDraw.Shapes", run through the executor's
// command path on host elements whose related data holds the shapes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AutomationTestSupport.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"

namespace {

using nyxtest::Hex;

// Runs the drawing server's Align, Distribute and Describe methods through the executor and checks
// the geometry and result text they leave behind. The JSON texts here become host elements, which
// Run selects in a new command parameter before it executes the method. Run also keeps each
// element's data object in m_data, in selection order, and Geometry reads the changed positions
// from there. The class must be registered first, which SetUp does for each test.
const wchar_t kRectangle[] = LR"({"Shape": {"Type": "Rectangle", "Id": "r1"}, "Geometry": {"X": 10, "Y": 20, "Width": 30, "Height": 40}})";
const wchar_t kEllipse[] = LR"({"Shape": {"Type": "Ellipse", "Id": "e1"}, "Geometry": {"X": 50, "Y": 5, "Width": 10, "Height": 10}})";
const wchar_t kText[] = LR"({"Shape": {"Type": "Text", "Id": "t1"}})";

// Yields -1 when the shape has no "Geometry", the property is missing or it is not a number. No
// expected coordinate in these tests is negative, so -1 clearly means "absent".
double Geometry(const std::shared_ptr<CJsonObject>& data, const char* property)
{
    JsonValue* geometry = CJsonObject::FindMember(*data->GetValue(), "Geometry");
    JsonValue* value = geometry ? CJsonObject::FindMember(*geometry, property) : nullptr;
    return value && value->IsNumber() ? value->GetDouble() : -1;
}

class ExampleServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This entry has no "context", unlike a registration that names one. The library path is
        // spliced into the JSON text as it stands.
        const std::string classes =
            std::string(R"({"classes": [{"clsid": "{6F1B7C3E-2D48-4E59-A1B6-7C8D9E0F1A2B}", "progid": "NYXDraw.Shapes", "library": ")") +
            NYX_DRAW_SHAPES_LIBRARY + R"("}]})";
        ASSERT_EQ(NyxLoadClassRegistrationFile(m_dir.wwrite("classes.json", classes)), S_OK);
    }

    // Runs `method` of NYXDraw.Shapes with `parameterJson` bound on the selected shapes.
    HRESULT Run(const std::wstring& method, const std::wstring& parameterJson,
                const std::vector<std::wstring>& shapes)
    {
        std::vector<CComPtr<IQvNYXUIElement>> elements;
        // Each run starts from new elements, so the indexes in m_data match the shapes of the
        // latest call and no earlier change carries over.
        m_data.clear();
        for (const std::wstring& json : shapes) {
            std::shared_ptr<CJsonObject> data;
            elements.push_back(nyxtest::MakeElement(L"shape", json, &data));
            m_data.push_back(data);
        }
        m_parameter = nyxtest::MakeParameter(elements);
        auto body = nyxtest::MakeComBody(L"NYXDraw.Shapes", method, parameterJson);
        // The element argument is null, so the shapes reach the method only as the parameter's
        // selection.
        return m_executor.Execute(body.get(), nullptr, m_parameter);
    }

    // Declared first and so destroyed last: m_parameter must release its object while COM is still
    // initialised.
    nyxtest::ScopedCoInit m_com;
    nyxtest::TempDir m_dir;
    nyxtest::LogCapture m_log{NYXGetModuleLog()};
    CNYXUIProcedureExecutor m_executor;
    CComPtr<IQvCmdParameter> m_parameter;
    std::vector<std::shared_ptr<CJsonObject>> m_data;
};

TEST_F(ExampleServerTest, AlignMovesTheShapesToTheEdgeOfTheirBox)
{
    struct Case {
        const wchar_t* edge;  // null: no "Parameter"
        const char* property;
        double rectangle;
        double ellipse;
    };
    // The box around both shapes spans X 10 to 60 and Y 5 to 60. "Right" gives 60 - 30 = 30 and 60
    // - 10 = 50; "center" uses the midpoint 35, giving 35 - 15 = 20 and 35 - 5 = 30; "middle" uses
    // 32.5, giving 12.5 and 27.5. The mixed letter case shows that edge names ignore it.
    const Case cases[] = {
        {nullptr, "X", 10, 10},       {L"left", "X", 10, 10},     {L"Right", "X", 30, 50},
        {L"center", "X", 20, 30},     {L"TOP", "Y", 5, 5},         {L"bottom", "Y", 20, 50},
        {L"middle", "Y", 12.5, 27.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge ? CStringHelper::UnicodeToUTF8(c.edge) : "default");
        const std::wstring parameter = c.edge ? std::wstring(L"{\"Edge\": \"") + c.edge + L"\"}" : std::wstring();
        ASSERT_EQ(Run(L"Align", parameter, {kRectangle, kEllipse, kText}), S_OK);
        EXPECT_EQ(Geometry(m_data[0], c.property), c.rectangle);
        EXPECT_EQ(Geometry(m_data[1], c.property), c.ellipse);
        EXPECT_EQ(Geometry(m_data[2], c.property), -1) << "a shape without geometry is left alone";
        // rfind with position 0 tests for a prefix, so the edge name after it is left open. The
        // count is 2 because the text shape has no geometry.
        EXPECT_EQ(nyxtest::ResultText(m_parameter).rfind(L"aligned 2 shape(s) to the ", 0), 0u);
    }
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExampleServerTest, RefusedCallsFailThroughTheExceptionRecordAndChangeNothing)
{
    struct Case {
        const wchar_t* method;
        const wchar_t* parameter;
        std::vector<std::wstring> shapes;
    };
    // In order: an unknown edge, no shape with geometry, two shapes where three are accepted
    // elsewhere, and an unknown axis with enough shapes, so that only the axis can be the reason.
    const Case cases[] = {
        {L"Align", LR"({"Edge": "diagonal"})", {kRectangle, kEllipse}},
        {L"Align", L"", {kText}},
        {L"Distribute", L"", {kRectangle, kEllipse}},
        {L"Distribute", LR"({"Axis": "sideways"})", {kRectangle, kEllipse, kRectangle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringHelper::UnicodeToUTF8(c.method));
        m_log.clear();
        EXPECT_EQ(Run(c.method, c.parameter, c.shapes), E_INVALIDARG);
        EXPECT_TRUE(m_log.contains(L"---- CNYXUIProcedureExecutor::ExecuteCom throw an _com_error<0x" + Hex(E_INVALIDARG) +
                                   L" err= dll:NYXDraw.Shapes func:" + c.method + L">\n"));
        // Compares the text, not pointers. The case that holds only the text shape has no position
        // to check.
        if (c.shapes[0] == kRectangle) {
            EXPECT_EQ(Geometry(m_data[0], "X"), 10);
            EXPECT_EQ(Geometry(m_data[0], "Y"), 20);
        }
    }
}

TEST_F(ExampleServerTest, DistributeEqualisesTheGapsBetweenNeighbours)
{
    // Along X the shapes span 0 to 120 and fill 10 + 10 + 20 = 40 of it. The remaining 80 makes
    // two gaps of 40, so the middle shape moves to 0 + 10 + 40 = 50 while the outer two stay.
    const std::wstring left = LR"({"Geometry": {"X": 0, "Y": 0, "Width": 10, "Height": 10}})";
    const std::wstring near = LR"({"Geometry": {"X": 20, "Y": 20, "Width": 10, "Height": 10}})";
    const std::wstring right = LR"({"Geometry": {"X": 100, "Y": 100, "Width": 20, "Height": 20}})";

    // Given out of order: the positions, not the selection order, decide the neighbours.
    ASSERT_EQ(Run(L"Distribute", L"", {right, near, left}), S_OK);
    EXPECT_EQ(Geometry(m_data[2], "X"), 0);
    EXPECT_EQ(Geometry(m_data[1], "X"), 50);
    EXPECT_EQ(Geometry(m_data[0], "X"), 100);
    EXPECT_EQ(Geometry(m_data[1], "Y"), 20) << "the other axis stays";
    EXPECT_EQ(nyxtest::ResultText(m_parameter), L"distributed 3 shape(s) horizontally with a gap of 40");

    // Run builds the shapes anew, so X is 20 again here and not the 50 of the first call.
    ASSERT_EQ(Run(L"Distribute", LR"({"Axis": "vertical"})", {left, near, right}), S_OK);
    EXPECT_EQ(Geometry(m_data[1], "Y"), 50);
    EXPECT_EQ(Geometry(m_data[1], "X"), 20);
}

TEST_F(ExampleServerTest, DescribeSetsTheResultText)
{
    ASSERT_EQ(Run(L"Describe", L"", {kRectangle, kEllipse, kText}), S_OK);
    EXPECT_EQ(nyxtest::ResultText(m_parameter),
              L"3 shape(s): Rectangle r1 at (10, 20) size 30 x 40; Ellipse e1 at (50, 5) size 10 x 10; Text t1 (no geometry)");
    // The lower-case name must find the same method, and an empty selection is a success rather
    // than a refusal.
    ASSERT_EQ(Run(L"describe", L"", {}), S_OK);
    EXPECT_EQ(nyxtest::ResultText(m_parameter), L"0 shape(s)");
}

TEST_F(ExampleServerTest, RegisteredByProgIdAloneTheServerNamesItsOwnClsid)
{
    // Starts as the null CLSID, so the comparison below passes only if the registration filled it
    // in.
    CLSID clsid{};
    ASSERT_EQ(NyxRegisterServerClass(Utf8ToWide(NYX_DRAW_SHAPES_LIBRARY), L"NYXDraw.Shapes", CLSCTX_INPROC_SERVER, &clsid),
              S_OK);
    EXPECT_EQ(GuidToString(clsid), L"{6F1B7C3E-2D48-4E59-A1B6-7C8D9E0F1A2B}");  // the one the class file writes
    EXPECT_EQ(Run(L"Describe", L"{}", {kRectangle}), S_OK);
    CComBSTR text;
    ASSERT_EQ(m_parameter->get_resultText(&text), S_OK);
    EXPECT_EQ(text.ToWString().rfind(L"1 shape(s): Rectangle r1", 0), 0u) << text.ToWString();
}

}  // namespace

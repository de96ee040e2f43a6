// The automation object SDK on its own: name lookup, the call's argument rules, errors
// through the exception record, exact reference counts and the class factory.
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/AutomationObject.h"
#include "platform/Bstr.h"
#include "tests/support/CountingObject.h"
#include "tests/support/FakeElement.h"
#include "tests/support/FakeParameter.h"
#include "tests/support/TestSupport.h"

namespace {

using nyxtest::CFakeElement;
using nyxtest::CFakeParameter;
using nyxtest::CountingObject;

// {0D1C3B2A-5F4E-4A6B-8C7D-9E0F1A2B3C4D}
constexpr CLSID kSampleClassId = MakeGuid(0x0D1C3B2A, 0x5F4E, 0x4A6B, 0x8C, 0x7D, 0x9E, 0x0F, 0x1A, 0x2B, 0x3C, 0x4D);

// The tests reach this class as an automation client does: the factory creates it, GetIDsOfNames
// turns a method name into an id, and Invoke passes the arguments on and turns a failing status
// into an exception record. Its methods supply the different outcomes, from plain success to a
// thrown exception. The fixture makes a fresh object for each test, but the object count, the
// server lock and the error records outlive a single object, so a test that changes them has to
// restore them.
class CSampleAutomationObject : public CNyxAutomationObject<CSampleAutomationObject> {
public:
    static constexpr CLSID kClassId = kSampleClassId;
    static constexpr const wchar_t* kProgId = L"Sample.Object";
    static NyxAutomationMethodList<CSampleAutomationObject> Methods()
    {
        // A method's id is its position counted from 1: Align is 1, Describe is 2 and Throws is 6.
        // Tests use ids 1 and 7 directly, 7 being the first one past the end, so reordering or
        // adding entries changes what they check.
        static const NyxAutomationMethod<CSampleAutomationObject> methods[] = {
            {L"Align", &CSampleAutomationObject::Align},
            {L"Describe", &CSampleAutomationObject::Describe},
            {L"Broken", &CSampleAutomationObject::Broken},
            {L"Coded", &CSampleAutomationObject::Coded},
            {L"Refuses", &CSampleAutomationObject::Refuses},
            {L"Throws", &CSampleAutomationObject::Throws},
        };
        return methods;
    }

    // Keeps the pointers without AddRef, because the tests expect the fakes to be back at one
    // reference after the call. The S_FALSE is deliberate input: callers of Invoke are expected to
    // see S_OK for it.
    HRESULT Align(IQvNYXUIElement* element, IQvCmdParameter* parameter)
    {
        m_element = element;
        m_parameter = parameter;
        ++m_calls;
        return S_FALSE;
    }
    HRESULT Describe(IQvNYXUIElement*, IQvCmdParameter*) { return S_OK; }
    // Fail puts the status in the record's scode and the text in its description; wCode stays 0.
    HRESULT Broken(IQvNYXUIElement*, IQvCmdParameter*) { return Fail(E_INVALIDARG, L"no shapes selected"); }
    // A custom code travels in wCode instead, so the record has wCode 42 and scode 0.
    HRESULT Coded(IQvNYXUIElement*, IQvCmdParameter*) { return FailWithCode(42, L"coded"); }
    // A bare failing status still produces an exception record, but one without a description.
    HRESULT Refuses(IQvNYXUIElement*, IQvCmdParameter*) { return E_ACCESSDENIED; }
    HRESULT Throws(IQvNYXUIElement*, IQvCmdParameter*) { throw std::runtime_error("method failed"); }

    // Borrowed and compared by address only; it may dangle once the test's fakes are gone.
    IQvNYXUIElement* m_element = nullptr;
    IQvCmdParameter* m_parameter = nullptr;
    // Counts calls of Align alone, which lets a test show that a refused call never reached the
    // method.
    int m_calls = 0;
};

// {0D1C3B2A-5F4E-4A6B-8C7D-9E0F1A2B3C4E}
constexpr CLSID kReportingClassId = MakeGuid(0x0D1C3B2A, 0x5F4E, 0x4A6B, 0x8C, 0x7D, 0x9E, 0x0F, 0x1A, 0x2B, 0x3C, 0x4E);

// Reports its failure to the host's error service as well.
class CReportingAutomationObject : public CNyxAutomationObject<CReportingAutomationObject> {
public:
    static constexpr CLSID kClassId = kReportingClassId;
    static constexpr const wchar_t* kProgId = L"Sample.Reporting";
    static NyxAutomationMethodList<CReportingAutomationObject> Methods()
    {
        // With a single entry, Reports has id 1, which its test invokes without a name lookup.
        static const NyxAutomationMethod<CReportingAutomationObject> methods[] = {
            {L"Reports", &CReportingAutomationObject::Reports},
        };
        return methods;
    }
    HRESULT Reports(IQvNYXUIElement*, IQvCmdParameter*)
    {
        // The error record carries the source line of the Report call, and the test builds its
        // expected location from this value. The call must therefore stay on the line directly
        // after this one.
        m_reportLine = __LINE__ + 1;
        return Report(E_INVALIDARG, L"the edge \"diagonal\" is unknown");
    }
    int m_reportLine = 0;
};

// A dispatch object that is neither an element nor a parameter.
class CPlainDispatch final : public CountingObject<IDispatch> {};

// The EXCEPINFO of a call, freed afterwards.
struct ExcepInfo {
    // Zeroing matters because the destructor frees all three strings even when the call wrote
    // none, and SysFreeString accepts null.
    ExcepInfo() { info = EXCEPINFO(); }
    ~ExcepInfo()
    {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    EXCEPINFO info;
};

// Wraps the pointer without AddRef, so the result must not be passed to VariantClear, which would
// release a reference nobody took. A null object still gives VT_DISPATCH, the form in which a null
// argument is passed.
VARIANT DispatchValue(IDispatch* object)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = object;  // borrowed: the caller keeps the reference
    return value;
}

// Holds one factory and one object made by it. m_dispatch is the sole lasting reference to the
// object, so releasing it in a test destroys the object.
class AutomationObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running with null pointers.
        ASSERT_EQ(NyxAutomationGetClassObject<CSampleAutomationObject>(kSampleClassId, IID_IClassFactory,
                                                                        reinterpret_cast<void**>(&m_factory)),
                  S_OK);
        ASSERT_EQ(m_factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&m_dispatch)), S_OK);
    }

    // Ignores the lookup's status: an unknown name comes back as DISPID_UNKNOWN, and Invoke is
    // left to refuse it. The name is copied because LPOLESTR points to writable characters.
    DISPID IdOf(const wchar_t* name)
    {
        std::wstring text(name);
        LPOLESTR names[1] = {&text[0]};
        DISPID id = 0;
        m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }

    // Looks the method up and invokes it with positional arguments only. The vector goes to Invoke
    // as it is, so callers must list the arguments last first: {parameter, element} for
    // Align(element, parameter).
    HRESULT Call(const wchar_t* method, std::vector<VARIANT> arguments, ExcepInfo* exception = nullptr,
                 UINT* argErr = nullptr)
    {
        DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        return m_dispatch->Invoke(IdOf(method), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                  exception ? &exception->info : nullptr, argErr);
    }

    // The downcast holds because SetUp created the object through the sample class's own factory.
    // It must not be used after m_dispatch has been released.
    CSampleAutomationObject& Object() { return *static_cast<CSampleAutomationObject*>(m_dispatch.p); }

    CComPtr<IClassFactory> m_factory;
    CComPtr<IDispatch> m_dispatch;
};

TEST_F(AutomationObjectTest, NamesAreLookedUpWithoutRegardToAsciiCase)
{
    struct Case {
        const wchar_t* name;
        DISPID id;
    };
    const Case cases[] = {
        {L"Align", 1}, {L"align", 1}, {L"ALIGN", 1}, {L"Describe", 2}, {L"dEsCrIbE", 2},
        {L"Alig", DISPID_UNKNOWN}, {L"Aligns", DISPID_UNKNOWN}, {L"", DISPID_UNKNOWN},
        {L"\u00c4lign", DISPID_UNKNOWN},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        std::wstring text(c.name);
        LPOLESTR names[1] = {&text[0]};
        // Starting from 0, which is no expected id, shows that a failed lookup writes
        // DISPID_UNKNOWN itself.
        DISPID id = 0;
        const HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        EXPECT_EQ(id, c.id) << text.size();
        EXPECT_EQ(hr, c.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
    }
}

// The interface id must be IID_NULL, the name array non-null and the count at least 1, each with
// its own status when broken.
TEST_F(AutomationObjectTest, NameLookupRejectsWhatAutomationRejects)
{
    std::wstring method(L"Align"), argument(L"edge");
    LPOLESTR names[2] = {&method[0], &argument[0]};
    DISPID ids[2] = {0, 0};
    // Named arguments do not exist: the method is still found, the argument is unknown.
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    // The method's id is filled in although the call as a whole failed.
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_IDispatch, names, 1, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, ids), E_POINTER);
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names, 0, LOCALE_USER_DEFAULT, ids), E_INVALIDARG);
}

TEST_F(AutomationObjectTest, ArgumentsAreElementThenParameterLastFirst)
{
    CFakeElement element(L"e");
    CFakeParameter parameter;

    EXPECT_EQ(Call(L"Align", {DispatchValue(&parameter), DispatchValue(&element)}), S_OK);
    EXPECT_EQ(Object().m_element, static_cast<IQvNYXUIElement*>(&element));
    EXPECT_EQ(Object().m_parameter, static_cast<IQvCmdParameter*>(&parameter));

    // A single argument is taken as the parameter, since it is the last one, and the element is
    // then null.
    EXPECT_EQ(Call(L"Align", {DispatchValue(&parameter)}), S_OK);
    EXPECT_EQ(Object().m_element, nullptr);
    EXPECT_EQ(Object().m_parameter, static_cast<IQvCmdParameter*>(&parameter));

    // Null dispatch pointers are valid arguments and reach the method as null.
    EXPECT_EQ(Call(L"Align", {DispatchValue(nullptr), DispatchValue(nullptr)}), S_OK);
    EXPECT_EQ(Object().m_element, nullptr);
    EXPECT_EQ(Object().m_parameter, nullptr);

    EXPECT_EQ(Object().m_calls, 3);
    EXPECT_EQ(element.References(), 1u);
    EXPECT_EQ(parameter.References(), 1u);
    // A peak above 1 shows that the calls did take references of their own, so the final count of
    // 1 means they were given back.
    EXPECT_GT(parameter.Peak(), 1u);
}

TEST_F(AutomationObjectTest, CallsOutsideTheRulesAreRefused)
{
    CFakeElement element(L"e");
    CFakeParameter parameter;
    CPlainDispatch plain;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 7;

    // 99 is no valid index here, so the checks below can tell a written value from an untouched
    // one.
    UINT argErr = 99;
    EXPECT_EQ(Call(L"Align", {DispatchValue(&parameter), number}, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    // argErr is an index into the reversed array: the number sits at position 1, the element's
    // place. In the next call the plain object is at position 0, the parameter's place.
    EXPECT_EQ(argErr, 1u);
    argErr = 99;
    EXPECT_EQ(Call(L"Align", {DispatchValue(&plain), DispatchValue(&element)}, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // The parameter in the element's place is no element.
    EXPECT_EQ(Call(L"Align", {DispatchValue(&parameter), DispatchValue(&parameter)}), DISP_E_TYPEMISMATCH);
    // Two arguments are the maximum; fewer are accepted, as other tests show.
    EXPECT_EQ(Call(L"Align", {DispatchValue(&parameter), DispatchValue(&element), DispatchValue(&element)}),
              DISP_E_BADPARAMCOUNT);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Valid ids run from 1 to 6, so 0 and 7 lie just outside on either side.
    EXPECT_EQ(m_dispatch->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(m_dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    // Align exists, but only as a method: asking for it as a property finds no member.
    EXPECT_EQ(m_dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(m_dispatch->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    VARIANT value = DispatchValue(&parameter);
    DISPID named = 1;
    // The initialisers are the values, the named ids, the argument count and the named count. One
    // named argument is enough for refusal, although the value itself would be acceptable.
    DISPPARAMS withName{&value, &named, 1, 1};
    EXPECT_EQ(m_dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);

    // Each refusal came before the method ran, and references taken while checking the arguments
    // were returned.
    EXPECT_EQ(Object().m_calls, 0);
    EXPECT_EQ(element.References(), 1u);
    EXPECT_EQ(parameter.References(), 1u);
    EXPECT_EQ(plain.References(), 1u);
}

TEST_F(AutomationObjectTest, FailuresAreReportedThroughTheExceptionRecord)
{
    struct Case {
        const wchar_t* method;
        WORD wCode;
        SCODE scode;
        const wchar_t* description;  // null: none
    };
    // An exception record identifies an error by wCode or by scode, with the other one 0, so each
    // row sets exactly one of them.
    const Case cases[] = {
        {L"Broken", 0, E_INVALIDARG, L"no shapes selected"},
        {L"Coded", 42, 0, L"coded"},
        {L"Refuses", 0, E_ACCESSDENIED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.method).size());
        // A fresh record per case frees the previous case's strings and leaves no old values to be
        // mistaken for new ones.
        ExcepInfo exception;
        EXPECT_EQ(Call(c.method, {}, &exception), DISP_E_EXCEPTION);
        EXPECT_EQ(exception.info.wCode, c.wCode);
        EXPECT_EQ(exception.info.scode, c.scode);
        // The source is the class's kProgId, also for the failure that has no description.
        EXPECT_EQ(CComBSTR(exception.info.bstrSource).ToWString(), L"Sample.Object");
        if (c.description) {
            EXPECT_EQ(CComBSTR(exception.info.bstrDescription).ToWString(), c.description);
        } else {
            EXPECT_EQ(exception.info.bstrDescription, nullptr);
        }
    }
    // Without an exception record the failure is still a failure.
    EXPECT_EQ(Call(L"Broken", {}), DISP_E_EXCEPTION);
    // An error reported by one call does not leak into the next.
    ExcepInfo after;
    EXPECT_EQ(Call(L"Describe", {}, &after), S_OK);
    EXPECT_EQ(after.info.scode, 0);
}

TEST(AutomationObjectReport, FilesAnErrorRecordAndFailsTheCall)
{
    // Declared first, so it is destroyed last, after the object and the factory have been
    // released.
    nyxtest::ScopedCoInit com;
    // Records left by earlier tests would break the count of exactly one expected below.
    NyxClearErrorRecords();
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(NyxAutomationGetClassObject<CReportingAutomationObject>(kReportingClassId, IID_IClassFactory,
                                                                       reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ExcepInfo exception;
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, &exception.info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.info.scode, E_INVALIDARG);
    EXPECT_EQ(CComBSTR(exception.info.bstrDescription).ToWString(), L"the edge \"diagonal\" is unknown");

    const std::vector<NyxErrorRecordInfo> records = NyxGetErrorRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, E_INVALIDARG);
    // The whole text is filed as one parameter, with its quotation marks unchanged.
    EXPECT_EQ(records[0].parameters, std::vector<std::wstring>{L"the edge \"diagonal\" is unknown"});
    const int line = static_cast<CReportingAutomationObject*>(dispatch.p)->m_reportLine;
    // The location holds the file name without a folder, then the line that Reports noted in
    // m_reportLine.
    EXPECT_EQ(records[0].location, L"AutomationObjectTest.cpp:" + std::to_wstring(line));
    NyxClearErrorRecords();
}

TEST_F(AutomationObjectTest, ErrorsStayWithTheCallOfTheirThread)
{
    // One object serves calls from several threads at once; every failure reaches the call
    // that reported it, and no successful call sees another call's failure.
    const DISPID describe = IdOf(L"Describe");
    const DISPID broken = IdOf(L"Broken");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and stays valid until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Neighbouring threads alternate in opposite phase: at i = 0, threads 0 and 2 fail
                // while 1 and 3 succeed, and at i = 1 it is the other way round. Successes and
                // failures can thus overlap on the one object.
                const bool fail = (i + t) % 2 == 0;
                // Each call has its own record, so a wrong value cannot come from sharing the
                // record between threads.
                ExcepInfo exception;
                DISPPARAMS none{nullptr, nullptr, 0, 0};
                const HRESULT hr = m_dispatch->Invoke(fail ? broken : describe, IID_NULL, 0, DISPATCH_METHOD, &none,
                                                      nullptr, &exception.info, nullptr);
                const bool right = fail ? hr == DISP_E_EXCEPTION && exception.info.scode == E_INVALIDARG
                                        : hr == S_OK && exception.info.scode == 0;
                if (!right) ++wrong;
            }
        });
    }
    // The joins must come before wrong is read and before the captured locals go out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A C++ exception leaves Invoke unchanged instead of becoming DISP_E_EXCEPTION, and the object
// still serves the next call.
TEST_F(AutomationObjectTest, ExceptionsOfAMethodPassToTheCaller)
{
    EXPECT_THROW(Call(L"Throws", {}), std::runtime_error);
    EXPECT_EQ(Call(L"Describe", {}), S_OK);
}

TEST_F(AutomationObjectTest, ReferenceCountsAreExact)
{
    // The test compares with this baseline instead of a fixed number, so other live objects do not
    // matter.
    const LONG before = NyxAutomationObjectCount();
    {
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(m_dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        // COM identity: asking for IUnknown has to give the object's one identity pointer.
        EXPECT_EQ(static_cast<IUnknown*>(unknown), static_cast<IUnknown*>(m_dispatch.p));
        // A non-null start value makes it visible that a failed query clears the output.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_dispatch->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(m_dispatch->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    }
    // The count is of objects, not references: further interface pointers leave it unchanged.
    EXPECT_EQ(NyxAutomationObjectCount(), before);
    m_dispatch.Release();  // the last reference: the object is gone
    EXPECT_EQ(NyxAutomationObjectCount(), before - 1);
}

TEST_F(AutomationObjectTest, FactoryAndClassTable)
{
    void* object = reinterpret_cast<void*>(1);
    {
        // The block ends outer's reference to the object. If it lasted longer, releasing
        // m_dispatch below would not destroy the object and the server would still count as in
        // use.
        CComPtr<IUnknown> outer(m_dispatch.p);
        EXPECT_EQ(m_factory->CreateInstance(outer, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(object, nullptr);
    }
    object = reinterpret_cast<void*>(1);
    // Nothing may be left over from this failed creation, or the later S_OK from
    // NyxAutomationCanUnloadNow would not be reached.
    EXPECT_EQ(m_factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    object = reinterpret_cast<void*>(1);
    // IID_IDispatch serves here as an id that is not the sample class's.
    EXPECT_EQ(NyxAutomationGetClassObject<CSampleAutomationObject>(IID_IDispatch, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(NyxAutomationGetClassObject<CSampleAutomationObject>(kSampleClassId, IID_IClassFactory, nullptr),
              E_POINTER);

    // Objects alive or a server lock keep the server from being unloadable.
    EXPECT_EQ(NyxAutomationCanUnloadNow(), S_FALSE);
    m_dispatch.Release();
    // m_factory is still held at this point, so a reference to the factory alone does not keep the
    // server loaded.
    EXPECT_EQ(NyxAutomationCanUnloadNow(), S_OK);
    EXPECT_EQ(m_factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(NyxAutomationCanUnloadNow(), S_FALSE);
    // The lock has to be undone here, because it would outlast the fixture.
    EXPECT_EQ(m_factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(NyxAutomationCanUnloadNow(), S_OK);
}

}  // namespace

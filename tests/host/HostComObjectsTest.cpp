// The host's COM classes: method-table positions, exact reference counts, related data,
// object lists in VARIANTs, command parameters, text lists, error records and the service.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/HostObjectList.h"
#include "host/HostRuntime.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "platform/Variant.h"
#include "tests/support/FakeElement.h"
#include "tests/support/TestSupport.h"

namespace {

// Calls method-table slot `slot` of an interface pointer directly, as a caller that knows
// only positions does.
template <class R = HRESULT, class... Args>
R CallSlot(void* object, int slot, Args... args)
{
    using Fn = R (*)(void*, Args...);
    // An interface pointer points at an object whose first word is the address of its method
    // table, so one extra dereference reaches the table. In the slots used below, 0 to 2 belong to
    // IUnknown, 3 to 6 to IDispatch, and an interface's own methods start at 7.
    void** table = *static_cast<void***>(object);
    // The function type is deduced from the arguments, so nothing is converted to the method's
    // real parameter types. Call sites must pass the exact type, which is why they write LONG(2)
    // instead of 2 and cast a CComBSTR to BSTR.
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

// Creates an object without an outer object and returns its T interface. A failure is only
// recorded here, because googletest's fatal ASSERT macros need a function returning void; tests
// that depend on the pointer check it themselves.
template <class T>
CComPtr<T> Create(REFCLSID clsid)
{
    CComPtr<T> object;
    EXPECT_EQ(object.CoCreateInstance(clsid, nullptr, CLSCTX_ALL), S_OK);
    return object;
}

std::wstring Text(const CComBSTR& text) { return text.ToWString(); }

// A VARIANT cleared on destruction.
struct CVariant : VARIANT {
    // Starting as VT_EMPTY gives the destructor a valid VARIANT to clear even when a test never
    // fills it.
    CVariant() { VariantInit(this); }
    ~CVariant() { VariantClear(this); }
    // Two copies would each release the same interface pointer. Copying into a plain VARIANT stays
    // possible and gives a borrowed view that must not be cleared.
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

// The identity (IUnknown pointer) of an object.
IUnknown* Identity(IUnknown* object)
{
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // The local smart pointer drops its reference on return, so the result is borrowed: it is good
    // for comparing while something else keeps the object alive, and must not be released by the
    // caller. COM guarantees one IUnknown pointer per object, which makes plain pointer comparison
    // valid.
    return unknown;
}

// The identities of an object list's items.
std::vector<IUnknown*> Items(IQvObjectList* list)
{
    // With -1 as the start value, a get_size that fails without writing leaves the loop with
    // nothing to do.
    LONG size = -1;
    EXPECT_EQ(list->get_size(&size), S_OK);
    std::vector<IUnknown*> items;
    for (LONG i = 0; i < size; ++i) {
        CComPtr<IUnknown> item;
        EXPECT_EQ(list->get_item(i, &item), S_OK);
        // An item that could not be read still takes its place as null, so later items keep their
        // positions in the comparison. The pointers are borrowed from the list.
        items.push_back(item ? Identity(item) : nullptr);
    }
    return items;
}

class HostComTest : public ::testing::Test {
protected:
    // A fixture member is built before the test body and destroyed after it, so smart pointers
    // local to a body release their objects while this guard is still alive.
    nyxtest::ScopedCoInit m_com;
};

// One row per host class. The tests that loop over these rows apply the same IUnknown, IDispatch
// and registration rules to each class.
struct HostClass {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    const wchar_t* progId;
    ULONG heldByRuntime;  // references the runtime keeps itself
};

// Only the error service has a nonzero last column: the runtime keeps one reference of its own, so
// the caller's final Release returns 1 there and 0 for the other classes. A class added here is
// picked up by the three table-driven tests.
const HostClass kHostClasses[] = {
    {"UI element", &CLSID_QvNYXUIElement, &IID_IQvNYXUIElement, L"NYX.UIElement", 0},
    {"command parameter", &CLSID_QvCmdParameter, &IID_IQvCmdParameter, L"NYX.CmdParameter", 0},
    {"library manager", &CLSID_QvLibraryManager, &IID_IQvLibraryManager, L"NYX.LibraryManager", 0},
    {"object list", &CLSID_QvObjectList, &IID_IQvObjectList, L"NYX.ObjectList", 0},
    {"text list", &CLSID_QvTextList, &IID_IQvTextList, L"NYX.TextList", 0},
    {"error record", &CLSID_QvErrorRecord, &IID_IQvErrorRecord, L"NYX.ErrorRecord", 0},
    {"error service", &CLSID_QvErrorService, &IID_IQvErrorService, L"NYX.ErrorService", 1},
};

}  // namespace

// Checks two things for each row: the ProgID resolves to the row's CLSID, and creation inside an
// outer object is refused.
TEST_F(HostComTest, EveryClassIsRegisteredUnderItsProgId)
{
    EXPECT_EQ(NyxHostStartup(), S_OK);  // already run at load; running it again changes nothing
    for (const HostClass& c : kHostClasses) {
        // Reset for each row, so a lookup that writes nothing cannot pass with the CLSID of the
        // row before.
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK) << c.name;
        EXPECT_EQ(clsid, *c.clsid) << c.name;
        // A start value other than null proves that the refused creation itself writes null to the
        // out pointer.
        void* object = reinterpret_cast<void*>(1);
        // Any live object can play the outer one; its class has no bearing on the refusal.
        CComPtr<IUnknown> outer = Create<IUnknown>(CLSID_QvTextList);
        EXPECT_EQ(CoCreateInstance(*c.clsid, outer, CLSCTX_ALL, *c.iid, &object), CLASS_E_NOAGGREGATION) << c.name;
        EXPECT_EQ(object, nullptr) << c.name;
    }
}

TEST_F(HostComTest, ReferenceCountsAreExact)
{
    for (const HostClass& c : kHostClasses) {
        SCOPED_TRACE(c.name);
        // A raw pointer is used because a smart pointer would add and drop references on its own
        // and blur the counts being checked.
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_ALL, *c.iid, reinterpret_cast<void**>(&object)), S_OK);
        // The caller's one reference comes on top of this base, so AddRef and Release return 2 and
        // 1 for an ordinary class and 3 and 2 for the error service. The service's numbers also
        // need other tests in the process to have released their references to it.
        const ULONG base = c.heldByRuntime;
        EXPECT_EQ(object->AddRef(), base + 2);
        EXPECT_EQ(object->Release(), base + 1);

        // Each of the three queries below adds one reference, bringing the total to base + 4. The
        // four releases at the end therefore return 3, 2, 1, 0 for an ordinary class and 4, 3, 2,
        // 1 for the error service.
        IUnknown* asUnknown = nullptr;
        IUnknown* asDispatch = nullptr;
        IUnknown* asOwn = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown)), S_OK);
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&asDispatch)), S_OK);
        EXPECT_EQ(object->QueryInterface(*c.iid, reinterpret_cast<void**>(&asOwn)), S_OK);
        // All three interfaces are the same pointer, since the class's own interface extends
        // IDispatch, which extends IUnknown, in a single method table.
        EXPECT_EQ(asUnknown, object);
        EXPECT_EQ(asDispatch, object);
        EXPECT_EQ(asOwn, object);

        // Starts as non-null to show that a failed query clears the out pointer, so a caller
        // cannot mistake leftovers for an interface.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        // The query needs an interface that the row's class lacks: the text list is asked for an
        // object list, and the other classes for a text list.
        EXPECT_EQ(object->QueryInterface(IID_IQvTextList == *c.iid ? IID_IQvObjectList : IID_IQvTextList, &other),
                  E_NOINTERFACE);
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

        EXPECT_EQ(asOwn->Release(), base + 3);
        EXPECT_EQ(asDispatch->Release(), base + 2);
        EXPECT_EQ(asUnknown->Release(), base + 1);
        // This gives back the reference from creation. For an ordinary class the count reaches 0,
        // so object must not be used after this line.
        EXPECT_EQ(object->Release(), base);
    }
}

TEST_F(HostComTest, UnknownAndDispatchSlotsOfEveryClass)
{
    for (const HostClass& c : kHostClasses) {
        SCOPED_TRACE(c.name);
        // Asking for IUnknown lets one loop handle all classes, as the slots tested here sit at
        // the same positions in each table.
        CComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        ASSERT_TRUE(object);
        void* queried = nullptr;
        EXPECT_EQ(CallSlot(object.p, 0, &IID_IUnknown, &queried), S_OK);  // QueryInterface
        EXPECT_EQ(queried, object.p);
        // The count now covers the smart pointer, the query and this AddRef: 3 for an ordinary
        // class, 4 for the error service. The two releases below take off one each and leave the
        // smart pointer's reference in place. Comparing relative to this value avoids needing
        // heldByRuntime.
        const ULONG afterQuery = CallSlot<ULONG>(object.p, 1);            // AddRef
        EXPECT_EQ(CallSlot<ULONG>(object.p, 2), afterQuery - 1);          // Release
        EXPECT_EQ(CallSlot<ULONG>(object.p, 2), afterQuery - 2);          // the query's reference

        // The odd start value shows that the call really writes 0, which tells callers that there
        // is no type information.
        UINT count = 7;
        EXPECT_EQ(CallSlot(object.p, 3, &count), S_OK);  // GetTypeInfoCount
        EXPECT_EQ(count, 0u);
        ITypeInfo* info = nullptr;
        EXPECT_EQ(CallSlot(object.p, 4, 0u, LCID(0), &info), E_NOTIMPL);  // GetTypeInfo
        // LPOLESTR points to writable characters, so the name is an array and not a string
        // literal.
        wchar_t nameText[] = L"name";
        LPOLESTR names[] = {nameText};
        DISPID id = 0;
        // The status alone is not enough: the id must also be overwritten with DISPID_UNKNOWN,
        // since it starts as 0, a valid DISPID.
        EXPECT_EQ(CallSlot(object.p, 5, &IID_NULL, names, 1u, LCID(0), &id), DISP_E_UNKNOWNNAME);  // GetIDsOfNames
        EXPECT_EQ(id, DISPID_UNKNOWN);
        DISPPARAMS params = {nullptr, nullptr, 0, 0};
        // The null arguments are cast because a bare nullptr would be deduced as std::nullptr_t
        // instead of the pointer type the method takes.
        EXPECT_EQ(CallSlot(object.p, 6, DISPID(1), &IID_NULL, LCID(0), WORD(DISPATCH_METHOD), &params,
                           static_cast<VARIANT*>(nullptr), static_cast<EXCEPINFO*>(nullptr), static_cast<UINT*>(nullptr)),
                  DISP_E_MEMBERNOTFOUND);  // Invoke
    }
}

TEST_F(HostComTest, UIElementSlots)
{
    CComPtr<IQvNYXUIElement> element = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    using Get = HRESULT (IQvNYXUIElement::*)(BSTR*);
    using Put = HRESULT (IQvNYXUIElement::*)(BSTR);
    // Pairs the slot numbers of each text property with its named methods. outputText has its
    // setter first, put at 17 and get at 18, while the other three have the getter first.
    const struct {
        const char* name;
        int getSlot, putSlot;
        Get get;
        Put put;
    } texts[] = {
        {"name", 7, 8, &IQvNYXUIElement::get_name, &IQvNYXUIElement::put_name},
        {"text", 9, 10, &IQvNYXUIElement::get_text, &IQvNYXUIElement::put_text},
        {"typeName", 11, 12, &IQvNYXUIElement::get_typeName, &IQvNYXUIElement::put_typeName},
        {"outputText", 18, 17, &IQvNYXUIElement::get_outputText, &IQvNYXUIElement::put_outputText},
    };
    // Each property is written through its slot and read by name, then written by name and read
    // through its slot. Crossing the two ways catches a swapped pair, which would go unnoticed if
    // both directions used slots only.
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        CComBSTR empty;
        EXPECT_EQ((element->*t.get)(&empty), S_OK);
        EXPECT_EQ(Text(empty), L"");
        // Widens the plain ASCII name character by character, giving for example "slot text". A
        // different text per property exposes two properties that share storage.
        CComBSTR viaSlot(std::wstring(L"slot ") + std::wstring(t.name, t.name + std::strlen(t.name)));
        EXPECT_EQ(CallSlot(element.p, t.putSlot, static_cast<BSTR>(viaSlot)), S_OK);
        CComBSTR read;
        EXPECT_EQ((element->*t.get)(&read), S_OK);
        EXPECT_EQ(Text(read), Text(viaSlot));
        CComBSTR named(L"named \u00e4");
        EXPECT_EQ((element->*t.put)(named), S_OK);
        CComBSTR readSlot;
        EXPECT_EQ(CallSlot(element.p, t.getSlot, &readSlot), S_OK);
        EXPECT_EQ(Text(readSlot), L"named \u00e4");
        EXPECT_EQ((element->*t.get)(nullptr), E_POINTER);
    }

    EXPECT_EQ(CallSlot(element.p, 14, LONG(-42)), S_OK);  // put_id
    LONG id = 0;
    EXPECT_EQ(CallSlot(element.p, 13, &id), S_OK);  // get_id
    EXPECT_EQ(id, -42);

    // Starts as true so that the default of false has to be written by the getter.
    VARIANT_BOOL selected = VARIANT_TRUE;
    EXPECT_EQ(CallSlot(element.p, 15, &selected), S_OK);  // get_selected
    EXPECT_EQ(selected, VARIANT_FALSE);
    // 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0. The element stores
    // any such nonzero value as VARIANT_TRUE, so callers can compare against the constant.
    EXPECT_EQ(CallSlot(element.p, 16, VARIANT_BOOL(1)), S_OK);  // put_selected
    EXPECT_EQ(element->get_selected(&selected), S_OK);
    EXPECT_EQ(selected, VARIANT_TRUE);

    CComPtr<IQvNYXUIElement> parent = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    EXPECT_EQ(CallSlot(element.p, 22, parent.p), S_OK);  // put_parent
    CComPtr<IQvNYXUIElement> readParent;
    EXPECT_EQ(CallSlot(element.p, 19, &readParent), S_OK);  // get_parent
    EXPECT_EQ(readParent.p, parent.p);
    // An element holds a counted reference to its parent, so being its own parent would keep its
    // count from ever reaching 0.
    EXPECT_EQ(element->put_parent(element), E_INVALIDARG);

    // The setter takes the address of a shared_ptr, while the getter hands out the address of a
    // weak_ptr. Callers must lock that weak_ptr to use the data, and get an empty pointer once the
    // data is gone.
    auto data = std::make_shared<CJsonObject>();
    EXPECT_EQ(CallSlot(element.p, 21, &data), S_OK);  // put_relateddata_ptr
    std::weak_ptr<CUIJsonDataSet>* address = nullptr;
    EXPECT_EQ(CallSlot(element.p, 20, &address), S_OK);  // get_relateddata_ptr
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->lock(), data);
}

TEST_F(HostComTest, RelatedDataIsSharedAndItsWeakReferenceExpires)
{
    CComPtr<IQvNYXUIElement> element = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    // Starts as non-null to show that the getter reports missing data by writing null, together
    // with S_OK.
    std::weak_ptr<CUIJsonDataSet>* address = reinterpret_cast<std::weak_ptr<CUIJsonDataSet>*>(1);
    EXPECT_EQ(element->get_relateddata_ptr(&address), S_OK);
    EXPECT_EQ(address, nullptr);  // no related data yet
    EXPECT_EQ(element->get_relateddata_ptr(nullptr), E_POINTER);

    auto data = std::make_shared<CJsonObject>();
    data->SetStringValue(L"Class", L"Wall");
    ASSERT_EQ(element->put_relateddata_ptr(&data), S_OK);
    ASSERT_EQ(element->get_relateddata_ptr(&address), S_OK);
    ASSERT_NE(address, nullptr);
    std::weak_ptr<CUIJsonDataSet>* again = nullptr;
    element->get_relateddata_ptr(&again);
    EXPECT_EQ(again, address);  // the same weak reference every time

    // Shared, not copied: a change through the element shows in the caller's object.
    address->lock()->SetBoolValue(L"IgnoreDeleteParameter", true);
    EXPECT_TRUE(data->IsExist(L"IgnoreDeleteParameter"));

    // The element keeps the data alive on its own ...
    std::weak_ptr<CUIJsonDataSet> watch = data;
    // After this the element holds the only strong reference, so the check below fails if the
    // element kept just a weak one.
    data.reset();
    EXPECT_FALSE(address->expired());
    // ... until it is removed, after which every weak reference has expired.
    std::shared_ptr<CJsonObject> none;
    // Removal is done by passing the address of an empty shared_ptr. The weak reference handed out
    // earlier stays readable while the element lives and now reports expired; a new get gives null
    // again.
    EXPECT_EQ(element->put_relateddata_ptr(&none), S_OK);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(address->expired());
    element->get_relateddata_ptr(&address);
    EXPECT_EQ(address, nullptr);

    // Releasing the element drops its reference as well.
    auto second = std::make_shared<CJsonObject>();
    element->put_relateddata_ptr(&second);
    watch = second;
    second.reset();
    EXPECT_FALSE(watch.expired());
    element.Release();
    // watch is the test's own weak reference, so it can still be asked after the element is gone.
    // address came from the element and is not read after the release.
    EXPECT_TRUE(watch.expired());
}

TEST_F(HostComTest, CmdParameterSlots)
{
    CComPtr<IQvCmdParameter> parameter = Create<IQvCmdParameter>(CLSID_QvCmdParameter);
    CComBSTR name(L"Align");
    EXPECT_EQ(CallSlot(parameter.p, 8, static_cast<BSTR>(name)), S_OK);  // put_commandName
    CComBSTR readName;
    EXPECT_EQ(CallSlot(parameter.p, 7, &readName), S_OK);  // get_commandName
    EXPECT_EQ(Text(readName), L"Align");

    CComPtr<IQvNYXUIElement> parent = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    EXPECT_EQ(CallSlot(parameter.p, 10, parent.p), S_OK);  // put_parentElement
    CComPtr<IQvNYXUIElement> readParent;
    EXPECT_EQ(CallSlot(parameter.p, 9, &readParent), S_OK);  // get_parentElement
    EXPECT_EQ(readParent.p, parent.p);

    CComBSTR result;
    EXPECT_EQ(CallSlot(parameter.p, 11, &result), S_OK);  // get_resultText, empty at first
    EXPECT_EQ(Text(result), L"");
    CComBSTR text(L"{\"out\":1}");
    EXPECT_EQ(CallSlot(parameter.p, 12, static_cast<BSTR>(text)), S_OK);  // put_resultText
    CComBSTR readResult;
    EXPECT_EQ(parameter->get_resultText(&readResult), S_OK);
    EXPECT_EQ(Text(readResult), L"{\"out\":1}");

    CComPtr<IQvNYXUIElement> selected = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    CVariant one;
    one.vt = VT_UNKNOWN;
    one.punkVal = Identity(selected);
    // Identity returns a borrowed pointer, so the VARIANT needs a reference of its own to balance
    // the release in its destructor.
    one.punkVal->AddRef();  // owned by the VARIANT
    // put_varUIElements takes its VARIANT by value and a CVariant cannot be copied, so a plain
    // copy is passed. It shares the reference held by one and is not cleared.
    VARIANT byValue = one;
    EXPECT_EQ(CallSlot(parameter.p, 16, byValue), S_OK);  // put_varUIElements
    LONG count = 0;
    EXPECT_EQ(CallSlot(parameter.p, 13, &count), S_OK);  // get_elementCount
    EXPECT_EQ(count, 1);
    CComPtr<IQvNYXUIElement> first;
    EXPECT_EQ(CallSlot(parameter.p, 14, LONG(0), &first), S_OK);  // get_element
    EXPECT_EQ(first.p, selected.p);
    CVariant elements;
    // The cast turns CVariant* into the VARIANT* that the method takes, as CallSlot would
    // otherwise deduce the derived type.
    EXPECT_EQ(CallSlot(parameter.p, 15, static_cast<VARIANT*>(&elements)), S_OK);  // get_varUIElements
    EXPECT_EQ(elements.vt, VT_UNKNOWN);

    LONG execution = -1;
    EXPECT_EQ(CallSlot(parameter.p, 17, &execution), S_OK);  // get_executionResult
    EXPECT_EQ(execution, 0);
    EXPECT_EQ(CallSlot(parameter.p, 18, LONG(NYX_EXECUTION_RESULT_STOP)), S_OK);  // put_executionResult
    EXPECT_EQ(parameter->get_executionResult(&execution), S_OK);
    // Comparing with the literal 3 also fixes the numeric value of NYX_EXECUTION_RESULT_STOP,
    // which callers that know only numbers rely on.
    EXPECT_EQ(execution, 3);
}

TEST_F(HostComTest, ObjectListSlots)
{
    CComPtr<IQvObjectList> list = Create<IQvObjectList>(CLSID_QvObjectList);
    CComPtr<IQvNYXUIElement> a = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    CComPtr<IQvNYXUIElement> b = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);

    EXPECT_EQ(CallSlot(list.p, 7, LONG(2)), S_OK);  // put_size
    LONG size = 0;
    EXPECT_EQ(CallSlot(list.p, 9, &size), S_OK);  // get_size
    EXPECT_EQ(size, 2);
    // put_item takes an IUnknown pointer, so the cast is needed for CallSlot to deduce the right
    // type.
    EXPECT_EQ(CallSlot(list.p, 11, LONG(0), static_cast<IUnknown*>(a.p)), S_OK);  // put_item
    EXPECT_EQ(CallSlot(list.p, 11, LONG(1), static_cast<IUnknown*>(b.p)), S_OK);
    CComPtr<IUnknown> item;
    EXPECT_EQ(CallSlot(list.p, 10, LONG(1), &item), S_OK);  // get_item
    // Compared by identity because get_item returns an IUnknown while b is an element interface,
    // and only identities are guaranteed to match.
    EXPECT_EQ(Identity(item), Identity(b));

    // Store, clear and load form a round trip: the VARIANT carries its own copy of the list, so
    // emptying the source in between loses nothing, and the load brings both items back in order.
    CVariant stored;
    EXPECT_EQ(CallSlot(list.p, 14, static_cast<VARIANT*>(&stored)), S_OK);  // store
    EXPECT_EQ(CallSlot(list.p, 13), S_OK);                                   // clear
    EXPECT_TRUE(Items(list).empty());
    EXPECT_EQ(CallSlot(list.p, 8, static_cast<VARIANT*>(&stored)), S_OK);  // load
    EXPECT_EQ(Items(list), (std::vector<IUnknown*>{Identity(a), Identity(b)}));
    EXPECT_EQ(CallSlot(list.p, 12, static_cast<IUnknown*>(a.p)), S_OK);  // add_item
    // add_item appends after the loaded items and accepts an object that is already in the list,
    // so a appears twice.
    EXPECT_EQ(Items(list), (std::vector<IUnknown*>{Identity(a), Identity(b), Identity(a)}));
}

TEST_F(HostComTest, LibraryManagerSlots)
{
    CComPtr<IQvLibraryManager> manager = Create<IQvLibraryManager>(CLSID_QvLibraryManager);
    CComBSTR folder(Utf8ToWide(nyxtest::PluginDir()));
    // The search path has to be added first, because the manager looks up the bare library name in
    // the folders it was given.
    EXPECT_EQ(CallSlot(manager.p, 9, static_cast<BSTR>(folder)), S_OK);  // add_searchPath
    CComBSTR name(L"host_test_procedures");
    CComBSTR path;
    EXPECT_EQ(CallSlot(manager.p, 8, static_cast<BSTR>(name), &path), S_OK);  // get_libraryPath
    // The name is completed with the prefix "lib" and the ending ".so", so host_test_procedures
    // becomes libhost_test_procedures.so inside the search folder.
    EXPECT_EQ(Text(path), Text(folder) + L"/libhost_test_procedures.so");
    HMODULE module = nullptr;
    EXPECT_EQ(CallSlot(manager.p, 7, static_cast<BSTR>(name), &module), S_OK);  // load_library
    EXPECT_NE(module, nullptr);
}

TEST_F(HostComTest, TextListSlots)
{
    CComPtr<IQvTextList> list = Create<IQvTextList>(CLSID_QvTextList);
    EXPECT_EQ(CallSlot(list.p, 7, LONG(2)), S_OK);  // put_size
    LONG size = 0;
    EXPECT_EQ(CallSlot(list.p, 8, &size), S_OK);  // get_size
    EXPECT_EQ(size, 2);
    // The literal decays to const wchar_t* when passed by value, which is the type the text
    // methods take.
    EXPECT_EQ(CallSlot(list.p, 11, LONG(1), L"second"), S_OK);  // put_item
    EXPECT_EQ(CallSlot(list.p, 10, L"third"), S_OK);            // add_item
    EXPECT_EQ(list->add_item(nullptr), S_OK);
    // put_size(2) makes two empty texts, put_item fills index 1, add_item appends "third" at index
    // 2, and the null text is stored as an empty one at index 3.
    const wchar_t* expected[] = {L"", L"second", L"third", L""};
    for (LONG i = 0; i < 4; ++i) {
        CComBSTR text;
        EXPECT_EQ(CallSlot(list.p, 9, i, &text), S_OK);  // get_item
        EXPECT_EQ(Text(text), expected[i]);
    }
    CComBSTR none;
    // With four items the valid indexes are 0 to 3, so 4 and -1 test both edges. A bad index gives
    // E_BOUNDS, whereas a bad size gives E_INVALIDARG.
    EXPECT_EQ(list->get_item(4, &none), E_BOUNDS);
    EXPECT_EQ(list->get_item(-1, &none), E_BOUNDS);
    EXPECT_EQ(list->put_item(4, L"x"), E_BOUNDS);
    EXPECT_EQ(list->put_size(-1), E_INVALIDARG);
    EXPECT_EQ(list->put_size(0), S_OK);
    EXPECT_EQ(list->get_size(&size), S_OK);
    EXPECT_EQ(size, 0);
}

TEST_F(HostComTest, ErrorRecordSlots)
{
    CComPtr<IQvErrorRecord> record = Create<IQvErrorRecord>(CLSID_QvErrorRecord);
    EXPECT_EQ(CallSlot(record.p, 8, LONG(NYX_E_CLASS_UNRESOLVED)), S_OK);  // put_code
    LONG code = 0;
    EXPECT_EQ(CallSlot(record.p, 7, &code), S_OK);  // get_code
    EXPECT_EQ(code, NYX_E_CLASS_UNRESOLVED);
    EXPECT_EQ(CallSlot(record.p, 10, LONG(2)), S_OK);  // put_severity
    LONG severity = 0;
    EXPECT_EQ(CallSlot(record.p, 9, &severity), S_OK);  // get_severity
    EXPECT_EQ(severity, 2);

    CComPtr<IQvTextList> none;
    // S_FALSE is a success code, so a caller testing only for failure must still check the pointer
    // for null before using it.
    EXPECT_EQ(record->get_parameters(&none), S_FALSE);
    EXPECT_FALSE(none);
    CComPtr<IQvTextList> texts = Create<IQvTextList>(CLSID_QvTextList);
    texts->add_item(L"Vendor.Missing");
    EXPECT_EQ(CallSlot(record.p, 12, texts.p), S_OK);  // put_parameters
    CComPtr<IQvTextList> readTexts;
    EXPECT_EQ(CallSlot(record.p, 11, &readTexts), S_OK);  // get_parameters
    // The record returns the very list it was given and not a copy of its texts.
    EXPECT_EQ(readTexts.p, texts.p);

    EXPECT_EQ(CallSlot(record.p, 14, L"CNYXUIProcedureExecutor::ExecuteCom"), S_OK);  // put_location
    CComBSTR location;
    EXPECT_EQ(CallSlot(record.p, 13, &location), S_OK);  // get_location
    EXPECT_EQ(Text(location), L"CNYXUIProcedureExecutor::ExecuteCom");
}

TEST_F(HostComTest, ErrorServiceIsOneObjectThatKeepsItsRecords)
{
    IQvErrorService* firstAddress = nullptr;
    {
        CComPtr<IQvErrorService> service = Create<IQvErrorService>(CLSID_QvErrorService);
        // Kept only for comparison, without a reference of its own. It shows below that the object
        // outlived the smart pointer.
        firstAddress = service;
        // The service lives on between tests, so records left by earlier ones must go before exact
        // counts can be checked.
        EXPECT_EQ(CallSlot(service.p, 10), S_OK);  // clear
        CComPtr<IQvErrorRecord> record = Create<IQvErrorRecord>(CLSID_QvErrorRecord);
        record->put_code(NYX_E_CLASS_UNRESOLVED);
        EXPECT_EQ(CallSlot(service.p, 8, record.p), S_OK);  // add_record
        // A refused null adds no record, which is why the count below is 1 and not 2.
        EXPECT_EQ(service->add_record(nullptr), E_POINTER);
    }
    // Every creation is the same service, records kept after every reference was released.
    CComPtr<IQvErrorService> again = Create<IQvErrorService>(CLSID_QvErrorService);
    EXPECT_EQ(again.p, firstAddress);
    LONG count = 0;
    EXPECT_EQ(CallSlot(again.p, 7, &count), S_OK);  // get_count
    EXPECT_EQ(count, 1);
    CComPtr<IQvErrorRecord> record;
    EXPECT_EQ(CallSlot(again.p, 9, LONG(0), &record), S_OK);  // get_record
    LONG code = 0;
    record->get_code(&code);
    EXPECT_EQ(code, NYX_E_CLASS_UNRESOLVED);
    CComPtr<IQvErrorRecord> outside;
    EXPECT_EQ(again->get_record(1, &outside), E_BOUNDS);

    // A record filed from another thread lands in the same service.
    std::thread([] {
        // COM is set up per thread, so the new thread needs its own guard. Being declared first,
        // it is destroyed last, after the two smart pointers have released their objects.
        nyxtest::ScopedCoInit com;
        CComPtr<IQvErrorService> service = Create<IQvErrorService>(CLSID_QvErrorService);
        CComPtr<IQvErrorRecord> other = Create<IQvErrorRecord>(CLSID_QvErrorRecord);
        service->add_record(other);
    }).join();
    EXPECT_EQ(again->get_count(&count), S_OK);
    EXPECT_EQ(count, 2);
    // Leaves the shared service empty for the tests that follow.
    EXPECT_EQ(again->clear(), S_OK);
    EXPECT_EQ(again->get_count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(HostComTest, ContainersHoldExactlyOneReferencePerItem)
{
    // Starts with one reference, the test's own. It is a local object, so whatever holds it has to
    // let go before the test ends; the inner blocks see to that for the containers.
    nyxtest::CFakeElement element;
    {
        CComPtr<IQvObjectList> list = Create<IQvObjectList>(CLSID_QvObjectList);
        ASSERT_EQ(list->add_item(&element), S_OK);
        EXPECT_EQ(element.refs, 2u);
        {
            CComPtr<IUnknown> item;
            ASSERT_EQ(list->get_item(0, &item), S_OK);
            EXPECT_EQ(element.refs, 3u);
        }
        EXPECT_EQ(element.refs, 2u);
        {
            CVariant stored;
            ASSERT_EQ(list->store(&stored), S_OK);
            EXPECT_EQ(element.refs, 3u);  // the snapshot's reference
            CComPtr<IQvCmdParameter> parameter = Create<IQvCmdParameter>(CLSID_QvCmdParameter);
            ASSERT_EQ(parameter->put_varUIElements(stored), S_OK);
            // The parameter takes its own reference to the element instead of relying on the
            // VARIANT: one each for the test, the list, the snapshot and the parameter.
            EXPECT_EQ(element.refs, 4u);
        }
        EXPECT_EQ(element.refs, 2u);  // the VARIANT and the parameter let go
        // Growing keeps the item at index 0 and adds two unset slots, which hold no references.
        ASSERT_EQ(list->put_size(3), S_OK);
        ASSERT_EQ(list->put_item(2, &element), S_OK);
        EXPECT_EQ(element.refs, 3u);
        // Null is allowed for an index in range and empties the slot, releasing what it held.
        // add_item, in contrast, refuses null.
        ASSERT_EQ(list->put_item(2, nullptr), S_OK);
        EXPECT_EQ(element.refs, 2u);
        ASSERT_EQ(list->put_size(0), S_OK);
        EXPECT_EQ(element.refs, 1u);
        // Added again so that the list is destroyed while still holding an item.
        ASSERT_EQ(list->add_item(&element), S_OK);
    }
    EXPECT_EQ(element.refs, 1u);  // the list's last Release let go of its item

    {
        CComPtr<IQvNYXUIElement> child = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
        // The parent link counts as one reference, as does the parameter's parent element below.
        // Setting null gives back just the parameter's, taking the count from 3 to 2.
        child->put_parent(&element);
        EXPECT_EQ(element.refs, 2u);
        CComPtr<IQvCmdParameter> parameter = Create<IQvCmdParameter>(CLSID_QvCmdParameter);
        parameter->put_parentElement(&element);
        EXPECT_EQ(element.refs, 3u);
        parameter->put_parentElement(nullptr);
        EXPECT_EQ(element.refs, 2u);
    }
    EXPECT_EQ(element.refs, 1u);

    // A record held by the service is released by clear().
    CComPtr<IQvErrorService> service = Create<IQvErrorService>(CLSID_QvErrorService);
    service->clear();
    // A raw pointer keeps the arithmetic exact: creation gives 1, add_record makes it 2, AddRef
    // returns 3 and Release 2, clear drops the service's reference, and the last Release returns
    // 0.
    IQvErrorRecord* record = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_QvErrorRecord, nullptr, CLSCTX_ALL, IID_IQvErrorRecord,
                               reinterpret_cast<void**>(&record)),
              S_OK);
    service->add_record(record);
    EXPECT_EQ(record->AddRef(), 3u);
    EXPECT_EQ(record->Release(), 2u);
    service->clear();
    EXPECT_EQ(record->Release(), 0u);
}

TEST_F(HostComTest, ObjectListLoadsEveryAcceptedVariant)
{
    CComPtr<IQvNYXUIElement> a = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    CComPtr<IQvNYXUIElement> b = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    CComPtr<IQvObjectList> source = Create<IQvObjectList>(CLSID_QvObjectList);
    source->add_item(a);
    source->add_item(b);
    CVariant stored;
    ASSERT_EQ(source->store(&stored), S_OK);
    ASSERT_EQ(stored.vt, VT_UNKNOWN);
    // The snapshot does not follow later changes of its source.
    source->clear();

    CComPtr<IUnknown> unknownA(Identity(a));
    CComPtr<IQvTextList> notAnElement = Create<IQvTextList>(CLSID_QvTextList);
    IUnknown* unknownB = Identity(b);

    const std::vector<IUnknown*> none;
    const std::vector<IUnknown*> both = {Identity(a), Identity(b)};
    const std::vector<IUnknown*> justA = {Identity(a)};
    const std::vector<IUnknown*> justB = {Identity(b)};

    // One VARIANT to load, with the status and the list contents expected afterwards.
    struct LoadCase {
        const char* name;
        VARIANT value;
        HRESULT status;
        std::vector<IUnknown*> items;  // after the load; the list starts with b alone
    };
    // The VARIANT's pointer members share storage, so writing byref also sets punkVal or pdispVal,
    // whichever vt selects. No reference is added, so these VARIANTs must not be cleared.
    auto make = [](VARTYPE vt, void* pointer) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        v.byref = pointer;
        return v;
    };
    VARIANT i4;
    VariantInit(&i4);
    i4.vt = VT_I4;
    i4.lVal = 5;
    VARIANT storedCopy = stored;  // borrowed views: none of the cases owns what it points at
    // A by-reference interface VARIANT holds the address of an interface pointer, so that pointer
    // needs a variable that outlives the cases.
    IUnknown* storedUnknown = stored.punkVal;
    // Empty, null and null-interface values load as an empty list, a single element as a list of
    // one, and a stored list as its items; VT_BYREF adds one level of indirection. The last two
    // rows are refused and must leave the list as it was.
    const std::vector<LoadCase> cases = {
        {"empty", make(VT_EMPTY, nullptr), S_OK, none},
        {"null", make(VT_NULL, nullptr), S_OK, none},
        {"null interface", make(VT_UNKNOWN, nullptr), S_OK, none},
        {"stored list", storedCopy, S_OK, both},
        {"one element as IUnknown", make(VT_UNKNOWN, unknownA.p), S_OK, justA},
        {"one element as IDispatch", make(VT_DISPATCH, static_cast<IDispatch*>(a.p)), S_OK, justA},
        {"by reference to a VARIANT", make(VT_BYREF | VT_VARIANT, &storedCopy), S_OK, both},
        {"by reference to an interface", make(VT_BYREF | VT_UNKNOWN, &storedUnknown), S_OK, both},
        {"a number", i4, DISP_E_TYPEMISMATCH, justB},
        {"a text list", make(VT_UNKNOWN, static_cast<IUnknown*>(notAnElement.p)), E_NOINTERFACE, justB},
    };
    for (LoadCase c : cases) {
        CComPtr<IQvObjectList> list = Create<IQvObjectList>(CLSID_QvObjectList);
        // Starting with b tells the outcomes apart: a successful load replaces b, and a refused
        // one leaves it alone.
        list->add_item(unknownB);
        EXPECT_EQ(list->load(&c.value), c.status) << c.name;
        EXPECT_EQ(Items(list), c.items) << c.name;
    }

    CComPtr<IQvObjectList> list = Create<IQvObjectList>(CLSID_QvObjectList);
    EXPECT_EQ(list->load(nullptr), E_POINTER);
    // Loading a list from itself keeps its items.
    list->add_item(a);
    VARIANT self = make(VT_UNKNOWN, static_cast<IUnknown*>(list.p));
    EXPECT_EQ(list->load(&self), S_OK);
    // Here source and target are the same object, so emptying the target before reading the source
    // would leave nothing to load.
    EXPECT_EQ(Items(list), justA);
}

TEST_F(HostComTest, ObjectListRefusesWhatIsNoElementAndIndexesOutside)
{
    CComPtr<IQvObjectList> list = Create<IQvObjectList>(CLSID_QvObjectList);
    CComPtr<IQvTextList> text = Create<IQvTextList>(CLSID_QvTextList);
    EXPECT_EQ(list->add_item(text), E_NOINTERFACE);
    EXPECT_EQ(list->add_item(nullptr), E_POINTER);
    EXPECT_EQ(list->put_size(-1), E_INVALIDARG);
    // One above the limit is the smallest size that is refused for being too large.
    EXPECT_EQ(list->put_size(CHostObjectList::kMaxSize + 1), E_INVALIDARG);
    ASSERT_EQ(list->put_size(1), S_OK);
    EXPECT_EQ(list->put_item(0, text), E_NOINTERFACE);
    // The list has one slot, so index 1 is outside. The index decides the status here, as a null
    // item would be accepted in range.
    EXPECT_EQ(list->put_item(1, nullptr), E_BOUNDS);
    CComPtr<IUnknown> item;
    // Reading an unset slot gives E_POINTER, which lets a caller tell it from an index outside the
    // list.
    EXPECT_EQ(list->get_item(0, &item), E_POINTER);  // a slot never set
    EXPECT_EQ(list->get_item(1, &item), E_BOUNDS);
    EXPECT_EQ(list->get_item(-1, &item), E_BOUNDS);
    EXPECT_EQ(list->store(nullptr), E_POINTER);
}

TEST_F(HostComTest, CmdParameterSelectionRoundTrip)
{
    CComPtr<IQvCmdParameter> parameter = Create<IQvCmdParameter>(CLSID_QvCmdParameter);
    CVariant nothing;
    EXPECT_EQ(parameter->get_varUIElements(&nothing), S_OK);
    EXPECT_EQ(nothing.vt, VT_EMPTY);  // no selection yet

    CComPtr<IQvNYXUIElement> a = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    CComPtr<IQvNYXUIElement> b = Create<IQvNYXUIElement>(CLSID_QvNYXUIElement);
    CComPtr<IQvObjectList> list = Create<IQvObjectList>(CLSID_QvObjectList);
    list->add_item(a);
    list->add_item(b);
    CVariant selection;
    ASSERT_EQ(list->store(&selection), S_OK);
    // The parameter is given the stored list as a VARIANT and must give back one that a fresh list
    // can load with the same items in the same order.
    ASSERT_EQ(parameter->put_varUIElements(selection), S_OK);

    CVariant out;
    ASSERT_EQ(parameter->get_varUIElements(&out), S_OK);
    CComPtr<IQvObjectList> loaded = Create<IQvObjectList>(CLSID_QvObjectList);
    ASSERT_EQ(loaded->load(&out), S_OK);
    EXPECT_EQ(Items(loaded), (std::vector<IUnknown*>{Identity(a), Identity(b)}));

    // A refused VARIANT leaves the selection as it was.
    VARIANT text;
    // A text VARIANT with a null pointer owns nothing, so it needs no clearing.
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    EXPECT_EQ(parameter->put_varUIElements(text), DISP_E_TYPEMISMATCH);
    LONG count = 0;
    EXPECT_EQ(parameter->get_elementCount(&count), S_OK);
    // The refusal must come before the old selection is dropped; otherwise the count would be 0
    // here.
    EXPECT_EQ(count, 2);
    CComPtr<IQvNYXUIElement> missing;
    EXPECT_EQ(parameter->get_element(2, &missing), E_BOUNDS);

    // An empty selection again gives VT_EMPTY.
    CVariant empty;
    // Passing VT_EMPTY succeeds and removes the two elements, unlike the refused text above.
    ASSERT_EQ(parameter->put_varUIElements(empty), S_OK);
    CVariant emptyOut;
    EXPECT_EQ(parameter->get_varUIElements(&emptyOut), S_OK);
    EXPECT_EQ(emptyOut.vt, VT_EMPTY);
}

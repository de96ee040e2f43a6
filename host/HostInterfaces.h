// The host's COM interfaces and the identifiers of its classes, in method-table order.
//
// Positions count from 0 over the whole method table: 0-2 IUnknown, 3-6 IDispatch, then the
// methods below in declaration order, each commented with its slot. Strings handed in as
// `const wchar_t*` are borrowed; BSTR outputs are new strings that the caller frees.
#pragma once

#include "platform/Export.h"

#include <memory>

#include "host/JsonObject.h"
#include "platform/Dispatch.h"
#include "platform/Guid.h"

class IQvNYXUIElement;

// ---- UI element ---------------------------------------------------------------------------
class NYX_API IQvNYXUIElement : public IDispatch {
public:
    virtual HRESULT get_name(BSTR* name) = 0;                                // 7
    virtual HRESULT put_name(BSTR name) = 0;                                 // 8
    virtual HRESULT get_text(BSTR* text) = 0;                                // 9
    virtual HRESULT put_text(BSTR text) = 0;                                 // 10
    virtual HRESULT get_typeName(BSTR* typeName) = 0;                        // 11
    virtual HRESULT put_typeName(BSTR typeName) = 0;                         // 12
    virtual HRESULT get_id(LONG* id) = 0;                                    // 13
    virtual HRESULT put_id(LONG id) = 0;                                     // 14
    virtual HRESULT get_selected(VARIANT_BOOL* selected) = 0;                // 15
    virtual HRESULT put_selected(VARIANT_BOOL selected) = 0;                 // 16
    virtual HRESULT put_outputText(BSTR text) = 0;                           // 17
    virtual HRESULT get_outputText(BSTR* text) = 0;                          // 18
    virtual HRESULT get_parent(IQvNYXUIElement** parent) = 0;                // 19
    // The address of the element's weak reference to its related data, or null when it
    // has none. The address stays valid while the element lives.
    virtual HRESULT get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData) = 0;  // 20
    // Afterwards the element's related data is *data (shared, not copied); the element keeps
    // its own strong reference. A null pointer or an empty reference removes it.
    virtual HRESULT put_relateddata_ptr(std::shared_ptr<CJsonObject>* data) = 0;           // 21
    virtual HRESULT put_parent(IQvNYXUIElement* parent) = 0;                 // 22

protected:
    ~IQvNYXUIElement() = default;
};

// ---- command parameter --------------------------------------------------------------------
class NYX_API IQvCmdParameter : public IDispatch {
public:
    virtual HRESULT get_commandName(BSTR* name) = 0;                         // 7
    virtual HRESULT put_commandName(BSTR name) = 0;                          // 8
    virtual HRESULT get_parentElement(IQvNYXUIElement** parent) = 0;         // 9
    virtual HRESULT put_parentElement(IQvNYXUIElement* parent) = 0;          // 10
    virtual HRESULT get_resultText(BSTR* text) = 0;                          // 11
    virtual HRESULT put_resultText(BSTR text) = 0;                           // 12
    virtual HRESULT get_elementCount(LONG* count) = 0;                       // 13
    virtual HRESULT get_element(LONG index, IQvNYXUIElement** element) = 0;  // 14
    // A VARIANT of the selected elements that the object list can load.
    virtual HRESULT get_varUIElements(VARIANT* elements) = 0;                // 15
    virtual HRESULT put_varUIElements(VARIANT elements) = 0;                 // 16
    virtual HRESULT get_executionResult(LONG* result) = 0;                   // 17
    virtual HRESULT put_executionResult(LONG result) = 0;                    // 18

protected:
    ~IQvCmdParameter() = default;
};

// Execution result that stops a running command with success.
constexpr LONG NYX_EXECUTION_RESULT_STOP = 3;

// ---- library manager ----------------------------------------------------------------------
class NYX_API IQvLibraryManager : public IDispatch {
public:
    // Loads a library by path or bare name: a bare name is tried in each procedure-library
    // folder as given, with ".so" and as "lib" + name + ".so", then through the standard
    // loader search. The handle is never freed.
    virtual HRESULT load_library(BSTR name, HMODULE* module) = 0;            // 7
    virtual HRESULT get_libraryPath(BSTR name, BSTR* path) = 0;              // 8
    virtual HRESULT add_searchPath(BSTR folder) = 0;                         // 9

protected:
    ~IQvLibraryManager() = default;
};

// ---- object list: UI elements -------------------------------------------------------------
class NYX_API IQvObjectList : public IDispatch {
public:
    virtual HRESULT put_size(LONG size) = 0;                                 // 7
    // Accepts VT_EMPTY/VT_NULL (no elements), a VARIANT made by store (VT_UNKNOWN holding an
    // object list) or one element (VT_DISPATCH/VT_UNKNOWN answering IQvNYXUIElement).
    virtual HRESULT load(VARIANT* source) = 0;                               // 8
    virtual HRESULT get_size(LONG* size) = 0;                                // 9
    virtual HRESULT get_item(LONG index, IUnknown** item) = 0;               // 10
    virtual HRESULT put_item(LONG index, IUnknown* item) = 0;                // 11
    virtual HRESULT add_item(IUnknown* item) = 0;                            // 12
    virtual HRESULT clear() = 0;                                             // 13
    // Stores a snapshot of the items as VT_UNKNOWN holding a new object list.
    virtual HRESULT store(VARIANT* target) = 0;                              // 14

protected:
    ~IQvObjectList() = default;
};

// ---- text list ----------------------------------------------------------------------------
class NYX_API IQvTextList : public IDispatch {
public:
    virtual HRESULT put_size(LONG size) = 0;                                 // 7
    virtual HRESULT get_size(LONG* size) = 0;                                // 8
    virtual HRESULT get_item(LONG index, BSTR* text) = 0;                    // 9
    virtual HRESULT add_item(const wchar_t* text) = 0;                       // 10
    virtual HRESULT put_item(LONG index, const wchar_t* text) = 0;           // 11

protected:
    ~IQvTextList() = default;
};

// ---- error records and the error service --------------------------------------------------
class NYX_API IQvErrorRecord : public IDispatch {
public:
    virtual HRESULT get_code(LONG* code) = 0;                                // 7
    virtual HRESULT put_code(LONG code) = 0;                                 // 8
    virtual HRESULT get_severity(LONG* severity) = 0;                        // 9
    virtual HRESULT put_severity(LONG severity) = 0;                         // 10
    virtual HRESULT get_parameters(IQvTextList** texts) = 0;                 // 11
    virtual HRESULT put_parameters(IQvTextList* texts) = 0;                  // 12
    virtual HRESULT get_location(BSTR* location) = 0;                        // 13
    virtual HRESULT put_location(const wchar_t* location) = 0;               // 14

protected:
    ~IQvErrorRecord() = default;
};

// One service per process: every creation returns the same object, which keeps the records.
class NYX_API IQvErrorService : public IDispatch {
public:
    virtual HRESULT get_count(LONG* count) = 0;                              // 7
    virtual HRESULT add_record(IQvErrorRecord* record) = 0;                  // 8
    virtual HRESULT get_record(LONG index, IQvErrorRecord** record) = 0;     // 9
    virtual HRESULT clear() = 0;                                             // 10

protected:
    ~IQvErrorService() = default;
};

// ---- identifiers --------------------------------------------------------------------------
// {7CA8589B-945E-4942-8B09-BDF1DAABF705}
inline constexpr IID IID_IQvNYXUIElement = MakeGuid(0x7CA8589B, 0x945E, 0x4942, 0x8B, 0x09, 0xBD, 0xF1, 0xDA, 0xAB, 0xF7, 0x05);
// {3F9CD890-2104-4366-AFA1-4E7A1F4C667A}
inline constexpr CLSID CLSID_QvNYXUIElement = MakeGuid(0x3F9CD890, 0x2104, 0x4366, 0xAF, 0xA1, 0x4E, 0x7A, 0x1F, 0x4C, 0x66, 0x7A);
// {5899A0F6-16B8-4723-9342-74063118EBE9}
inline constexpr IID IID_IQvCmdParameter = MakeGuid(0x5899A0F6, 0x16B8, 0x4723, 0x93, 0x42, 0x74, 0x06, 0x31, 0x18, 0xEB, 0xE9);
// {002240EC-9295-421B-AD38-A1966A626EC4}
inline constexpr CLSID CLSID_QvCmdParameter = MakeGuid(0x002240EC, 0x9295, 0x421B, 0xAD, 0x38, 0xA1, 0x96, 0x6A, 0x62, 0x6E, 0xC4);
// {BD188430-94FE-47BD-A926-1913D9EA0220}
inline constexpr IID IID_IQvLibraryManager = MakeGuid(0xBD188430, 0x94FE, 0x47BD, 0xA9, 0x26, 0x19, 0x13, 0xD9, 0xEA, 0x02, 0x20);
// {AF31A39F-49E9-47B0-BE67-0D96D5B5B120}
inline constexpr CLSID CLSID_QvLibraryManager = MakeGuid(0xAF31A39F, 0x49E9, 0x47B0, 0xBE, 0x67, 0x0D, 0x96, 0xD5, 0xB5, 0xB1, 0x20);
// {1B16669D-BC3A-4697-A38E-36287445CE62}
inline constexpr IID IID_IQvObjectList = MakeGuid(0x1B16669D, 0xBC3A, 0x4697, 0xA3, 0x8E, 0x36, 0x28, 0x74, 0x45, 0xCE, 0x62);
// {529A1137-A721-48F2-B5F2-F1278E55CE92}
inline constexpr CLSID CLSID_QvObjectList = MakeGuid(0x529A1137, 0xA721, 0x48F2, 0xB5, 0xF2, 0xF1, 0x27, 0x8E, 0x55, 0xCE, 0x92);
// {1B16669D-BC3A-4697-A38E-36287445CE63}
inline constexpr IID IID_IQvTextList = MakeGuid(0x1B16669D, 0xBC3A, 0x4697, 0xA3, 0x8E, 0x36, 0x28, 0x74, 0x45, 0xCE, 0x63);
// {529A1137-A721-48F2-B5F2-F1278E55CE93}
inline constexpr CLSID CLSID_QvTextList = MakeGuid(0x529A1137, 0xA721, 0x48F2, 0xB5, 0xF2, 0xF1, 0x27, 0x8E, 0x55, 0xCE, 0x93);
// {B9523C6D-E76B-477B-8CC2-3C95589D19A7}
inline constexpr IID IID_IQvErrorRecord = MakeGuid(0xB9523C6D, 0xE76B, 0x477B, 0x8C, 0xC2, 0x3C, 0x95, 0x58, 0x9D, 0x19, 0xA7);
// {41FCD448-1D71-4B80-886C-A413AB915DD8}
inline constexpr CLSID CLSID_QvErrorRecord = MakeGuid(0x41FCD448, 0x1D71, 0x4B80, 0x88, 0x6C, 0xA4, 0x13, 0xAB, 0x91, 0x5D, 0xD8);
// {CB889FD5-9A39-47CE-83D3-C5922897D306}
inline constexpr IID IID_IQvErrorService = MakeGuid(0xCB889FD5, 0x9A39, 0x47CE, 0x83, 0xD3, 0xC5, 0x92, 0x28, 0x97, 0xD3, 0x06);
// {CB889FD5-9A39-47CE-83D3-C5922897DA06}
inline constexpr CLSID CLSID_QvErrorService = MakeGuid(0xCB889FD5, 0x9A39, 0x47CE, 0x83, 0xD3, 0xC5, 0x92, 0x28, 0x97, 0xDA, 0x06);

template <> struct InterfaceId<IQvNYXUIElement> { static constexpr const IID& value = IID_IQvNYXUIElement; };
template <> struct InterfaceId<IQvCmdParameter> { static constexpr const IID& value = IID_IQvCmdParameter; };
template <> struct InterfaceId<IQvLibraryManager> { static constexpr const IID& value = IID_IQvLibraryManager; };
template <> struct InterfaceId<IQvObjectList> { static constexpr const IID& value = IID_IQvObjectList; };
template <> struct InterfaceId<IQvTextList> { static constexpr const IID& value = IID_IQvTextList; };
template <> struct InterfaceId<IQvErrorRecord> { static constexpr const IID& value = IID_IQvErrorRecord; };
template <> struct InterfaceId<IQvErrorService> { static constexpr const IID& value = IID_IQvErrorService; };

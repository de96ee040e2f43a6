// CUIObjects: makes the host's UI elements and command parameters that nyxui hands to the
// engine, and reads elements back after a call.
//
// Invariant: every object is one of the host's own COM classes, created with
// CoCreateInstance on the calling thread (initialised for COM), and held by CComPtr only.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "host/HostInterfaces.h"
#include "host/SelectedElements.h"
#include "platform/ComPtr.h"

// Selected elements, each entry holding one reference, in selection order: the SDK's list.
using UIElementRefs = CUIElementList;

class CUIObjects {
public:
    // A new UI element. `data` may be empty (an element without related data); otherwise it
    // becomes the element's related data, shared, not copied. Fills `element` (which must be
    // empty) and returns 0, or the failing status of the host.
    static HRESULT CreateElement(const std::shared_ptr<CJsonObject>& data, CComPtr<IQvNYXUIElement>& element);
    // A new command parameter for the command `name`, whose selected elements are `elements`
    // (possibly none) and whose parent element is `parent` (may be null). Fills `parameter`
    // (which must be empty) and returns 0, or the failing status of the host.
    static HRESULT CreateParameter(const std::wstring& name, const UIElementRefs& elements, IQvNYXUIElement* parent,
                                   CComPtr<IQvCmdParameter>& parameter);
    // The parameter's result text; empty when it has none or cannot be read.
    static std::wstring GetResultText(IQvCmdParameter* parameter);
};

// CArrHelper: conversion between a VARIANT of UI elements and an element list, through the
// host's object list.
#pragma once

#include <list>

#include "host/HostInterfaces.h"
#include "host/SelectedElements.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

// An element list: every entry holds one COM reference, in the host's order.
using UIElementList = CUIElementList;

class CArrHelper {
public:
    // Appends the elements of `source` to `elements`, as the host's object list loads them;
    // on failure the elements appended so far stay in the list. No list is made while the
    // object list class is the host's own (its loading is then known).
    [[nodiscard]] static HRESULT Var2List(UIElementList& elements, VARIANT& source);
    // Clears `target` and stores the elements in it (empty list: VT_EMPTY).
    [[nodiscard]] static HRESULT List2Var(const UIElementList& elements, VARIANT& target);
};

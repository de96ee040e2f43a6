// Reading a command's selection, for procedures and hosts: the selected UI elements of a
// command parameter, and an element's related data.
#pragma once

#include <memory>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "platform/ComPtr.h"

// Appends the selected elements of `parameter` to `elements`, in the host's order, each
// holding one reference. An empty selection appends nothing. E_POINTER for a null parameter;
// otherwise S_OK or the status of the failed step (the elements appended so far stay).
HRESULT NyxGetSelectedElements(IQvCmdParameter* parameter, std::vector<CComPtr<IQvNYXUIElement>>& elements);

// A strong reference to the element's related data, which keeps it alive while held; empty
// when the element is null, has no related data, or its data no longer exists.
std::shared_ptr<CUIJsonDataSet> NyxLockRelatedData(IQvNYXUIElement* element);

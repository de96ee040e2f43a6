// Access to the related data of a UI element: the JSON data set that the host attaches to it,
// reached through a weak reference.
//
// Invariant: a strong reference is taken only while the data set still exists, and the
// caller holds it for one operation only; the element's weak reference itself is never kept.
#pragma once

#include <memory>

#include "host/HostInterfaces.h"

// Asks `element` (not null) for its related data. Returns the status of get_relateddata_ptr;
// on success `data` holds a strong reference, or is empty when the element has no related
// data or the data set no longer exists. On failure `data` is left empty.
[[nodiscard]] HRESULT LockRelatedData(IQvNYXUIElement* element, std::shared_ptr<CUIJsonDataSet>& data);

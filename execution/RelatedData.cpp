// Access to the related data of a UI element through its weak reference.
#include "execution/RelatedData.h"

HRESULT LockRelatedData(IQvNYXUIElement* element, std::shared_ptr<CUIJsonDataSet>& data)
{
    data.reset();
    std::weak_ptr<CUIJsonDataSet>* weak = nullptr;
    HRESULT hr = element->get_relateddata_ptr(&weak);
    if (FAILED(hr)) return hr;
    // lock() raises the use count only when it is not zero: a data set that is gone gives
    // an empty reference instead of a dangling one.
    if (weak) data = weak->lock();
    return hr;
}

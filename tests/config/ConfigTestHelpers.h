// Helpers shared by the configuration tests: JSON objects from text, catching the JSON
// member error, and owning the lists that the configuration classes hand out.
#pragma once

#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/AutoClean.h"
#include "host/JsonObject.h"
#include "host/NYXException.h"
#include "platform/StatusCodes.h"

namespace nyxtest {

// A new T holding the document parsed from `json`.
template <class T>
std::unique_ptr<T> FromJson(const std::wstring& json)
{
    std::unique_ptr<T> object(new T());
    object->CreateFrom(json);
    return object;
}

// What a call raised: whether it raised a CNYXException, its code, message and stack state.
struct Raised {
    bool raised = false;
    HRESULT code = 0;
    std::wstring message;
    bool hasStackInfo = false;
};

template <class F>
Raised CatchJsonError(F&& call)
{
    Raised result;
    try {
        call();
    } catch (const CNYXException& exception) {
        result.raised = true;
        result.code = exception.GetCode();
        result.message = exception.GetMessage();
        result.hasStackInfo = exception.HasStackInfo();
    }
    return result;
}

// Owns the objects of a list handed out by the configuration classes for the test's scope.
template <class T>
class OwnedList {
public:
    OwnedList() : m_guard(&m_list) {}
    explicit OwnedList(std::list<T*> items) : m_list(std::move(items)), m_guard(&m_list) {}
    std::list<T*>& get() { return m_list; }
    std::size_t size() const { return m_list.size(); }
    T* at(std::size_t index) const
    {
        auto it = m_list.begin();
        std::advance(it, static_cast<long>(index));
        return *it;
    }

private:
    std::list<T*> m_list;
    CListAutoClean<T> m_guard;
};

}  // namespace nyxtest

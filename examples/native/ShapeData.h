// CShapeData: the related data of one shape of the drawing example, read and written by
// class and property ("Geometry"."X"), as the enable blocks name them.
//
// Invariant: refers to a data set owned by the host's UI element (shared); class and
// property names match by the library-wide rule (ASCII letter case ignored, first match
// wins). Writers create a missing class object; they never replace a class member that is
// not an object.
#pragma once

#include <memory>
#include <string>

#include "host/JsonObject.h"

class CShapeData {
public:
    // `data` may be empty: a shape without related data, for which every reader finds
    // nothing and every writer does nothing.
    explicit CShapeData(std::shared_ptr<CJsonObject> data) : m_spData(std::move(data)) {}

    bool HasData() const noexcept { return m_spData && m_spData->IsObject(); }

    // The text of class.property, or `fallback` when it is missing or not a string.
    std::string GetText(const char* className, const char* property, const std::string& fallback = "") const;
    // The number at class.property; false when it is missing or not a number.
    bool GetNumber(const char* className, const char* property, double& value) const;
    // Writes class.property; false when the shape has no data or class is not an object.
    bool SetText(const char* className, const char* property, const std::string& value);
    bool SetNumber(const char* className, const char* property, double value);
    // Removes class.property when present.
    void Remove(const char* className, const char* property);

    // The value of member `name` of the bound "ExtParameter" object; null when absent.
    const JsonValue* GetParameter(const char* name) const;

    // "Type Id" of the shape for messages, "(no data)" without data.
    std::string Describe() const;

private:
    JsonValue* FindClass(const char* className) const;
    JsonValue* FindOrAddClass(const char* className);
    JsonValue* FindProperty(const char* className, const char* property) const;

    std::shared_ptr<CJsonObject> m_spData;
};

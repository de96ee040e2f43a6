// CNYXUICommandBody: one command's declaration from a command file.
#pragma once

#include "platform/Export.h"

#include <list>
#include <string>
#include <string_view>

#include "host/JsonObject.h"
#include "host/ProcedureBody.h"

class NYX_API CNYXUICommandBody : public CJsonObject {
public:
    CNYXUICommandBody();  // an empty body with a document of its own
    CNYXUICommandBody(const JsonDocumentPtr& document, JsonValue* value);
    ~CNYXUICommandBody() override;

    // New procedure bodies, one per element of "Procedures" ("CustomData"), owned by the
    // caller; empty when the member is absent. Raises CNYXException 0x85040002 when the
    // member is present but not an array.
    std::list<CProcedureBody*> GetExecutionBodies() const;
    std::list<CProcedureBody*> GetCustomBodies() const;
    // The "Enable" text; empty when absent.
    std::wstring GetEnableItemName() const;
    // The same as the UTF-8 bytes inside the body's document (empty when absent or no string).
    std::string_view GetEnableItemNameUtf8() const noexcept;
    bool ExistEnableItem() const;
};

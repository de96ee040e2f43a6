// Fuzzes the strict JSON reader with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/JsonReader.h"
#include "host/NYXException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        JsonDocumentPtr document =
            CJsonReader::ReadUtf8(std::string(reinterpret_cast<const char*>(data), size), L"<fuzz>");
        // Whatever was accepted can be written out again and read back.
        CJsonObject object(document, nullptr);
        CJsonObject again;
        again.CreateFrom(object.ToJson());
    } catch (const CNYXException&) {
        // A refusal is the expected outcome for most inputs.
    }
    return 0;
}

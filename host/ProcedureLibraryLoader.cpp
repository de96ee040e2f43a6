// CProcedureLibraryLoader: the host's own library manager without an instance, any other
// through its COM class.
#include "host/ProcedureLibraryLoader.h"

#include <string>

#include "host/HostLibraryManager.h"
#include "host/StringHelper.h"
#include "platform/Bstr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

CProcedureLibraryLoader::CProcedureLibraryLoader() = default;
CProcedureLibraryLoader::~CProcedureLibraryLoader() = default;

std::string_view CProcedureLibraryLoader::LibraryNameOf(const CProcedureBody& body) noexcept
{
    // The same member lookup as CProcedureBody::GetBodyName, without its conversion.
    return CJsonObject::StringView(CJsonObject::FindMemberUtf8(*body.GetValue(), "BodyName")).second;
}

HRESULT CProcedureLibraryLoader::Create()
{
    // CoCreateInstance would call this very function on this thread: the result is known.
    m_withoutInstance = CoIsThreadInitialized() &&
                        NyxFindClassCreateFunction(CLSID_QvLibraryManager, CLSCTX_ALL) == &CHostLibraryManager::Create;
    if (m_withoutInstance) return S_OK;
    m_manager.Release();
    return m_manager.CoCreateInstance(CLSID_QvLibraryManager, nullptr, CLSCTX_ALL);
}

HRESULT CProcedureLibraryLoader::Load(std::string_view name, HMODULE* module)
{
    if (m_withoutInstance) return CHostLibraryManager::LoadWithoutInstance(name, module);
    if (module) *module = nullptr;
    if (!m_manager) return E_UNEXPECTED;
    CComBSTR text = CStringHelper::String2CComBSTR(Utf8ToWide(std::string(name)));
    return m_manager->load_library(text, module);
}

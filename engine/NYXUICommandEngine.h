// CNYXUICommandEngine: the host's entry object. Loads the enable blocks of the configuration
// folders on construction, merges command files, runs commands and answers whether a command
// is enabled for the selected UI elements.
//
// Invariant: one registry, created on first use and shared by copies of the engine; the last
// engine to go deletes it. One engine is used from one thread at a time.
#pragma once

#include <list>
#include <memory>

#include "config/NYXUICommands.h"
#include "host/HostInterfaces.h"
#include "platform/CString.h"
#include "platform/ComPtr.h"

class CNYXUICommandEngine {
public:
    CNYXUICommandEngine();
    CNYXUICommandEngine(const CNYXUICommandEngine& other);
    CNYXUICommandEngine& operator=(const CNYXUICommandEngine& other);
    virtual ~CNYXUICommandEngine();

    HRESULT AddCommandFile(const CString& path);
    HRESULT CheckEnable(const CString& name, const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                        int& result);
    HRESULT CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                        const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result);
    HRESULT RunCommand(const CString& name, IQvNYXUIElement* element, IQvCmdParameter* pParameter);
    std::list<CNYXUICommandEnableBlock*> GetAllEnableBlock();

    // Read-only access for tools; null until the registry exists.
    const CNYXUICommands* GetRegistry() const noexcept { return m_pCommands.get(); }

private:
    CNYXUICommands* GetCommand();
    HRESULT InitEnableBlock();
    HRESULT GetApplicationUICfgPath(CString& path);
    HRESULT IsEnabled(EnableBlockRelation relation, const std::list<CNYXUICommandEnableItemBlock*>& items,
                      CComPtr<IQvNYXUIElement> parent,
                      const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, bool& result);
    HRESULT IsEnabled(EnableBlockRelation relation, const std::list<CNYXUICommandEnableItemBlock*>& items,
                      CComPtr<IQvNYXUIElement> parent, CComPtr<IQvNYXUIElement> element, bool& result);

    std::shared_ptr<CNYXUICommands> m_pCommands;
    // Blocks on the current nested-evaluation path, to detect cycles.
    std::list<const CNYXUICommandEnableBlock*> m_listEvaluationPath;
};

// CNYXUICommandItem: the host's description of one user-interface command.
#pragma once

#include "platform/Export.h"

#include "platform/CString.h"

class NYX_API CNYXUICommandItem {
public:
    CNYXUICommandItem(unsigned int commandId, const CString& menuItemId, const CString& commandIdText);
    CNYXUICommandItem(const CNYXUICommandItem&) = default;
    CNYXUICommandItem& operator=(const CNYXUICommandItem&) = default;
    virtual ~CNYXUICommandItem();

    void SetCommandID(unsigned int commandId);
    unsigned int GetCommandID() const;
    void SetMenuItemID(const CString& menuItemId);
    CString GetMenuItemID() const;
    // The command's name as written in command files.
    void SetCommandIDText(const CString& commandIdText);
    CString GetCommandIDText() const;

private:
    unsigned int m_uCommandID;
    CString m_strMenuItemID;
    CString m_strCommandIDText;
};

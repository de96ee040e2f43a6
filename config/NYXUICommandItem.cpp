// CNYXUICommandItem: the three fields of a host command item.
#include "config/NYXUICommandItem.h"

// Holds a command's number, menu item id and name text as three independent values, stored and
// returned without any check.
CNYXUICommandItem::CNYXUICommandItem(unsigned int commandId, const CString& menuItemId, const CString& commandIdText)
    : m_uCommandID(commandId), m_strMenuItemID(menuItemId), m_strCommandIDText(commandIdText)
{
}

CNYXUICommandItem::~CNYXUICommandItem() = default;

// Changing the number leaves the name text as it was, so a caller that renames a command must set
// both.
void CNYXUICommandItem::SetCommandID(unsigned int commandId) { m_uCommandID = commandId; }
unsigned int CNYXUICommandItem::GetCommandID() const { return m_uCommandID; }
void CNYXUICommandItem::SetMenuItemID(const CString& menuItemId) { m_strMenuItemID = menuItemId; }
// Returned by value, so editing the result does not alter the item.
CString CNYXUICommandItem::GetMenuItemID() const { return m_strMenuItemID; }
void CNYXUICommandItem::SetCommandIDText(const CString& commandIdText) { m_strCommandIDText = commandIdText; }
CString CNYXUICommandItem::GetCommandIDText() const { return m_strCommandIDText; }

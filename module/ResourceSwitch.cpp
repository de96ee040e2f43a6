// The scoped resource-handle switch.
#include "module/ResourceSwitch.h"

#include "module/ModuleEntry.h"
#include "platform/Resources.h"

// The initialiser reads the old handle before the body replaces it, so nested switches unwind in
// order.
CResourceSwitch::CResourceSwitch() : m_hSaved(AfxGetResourceHandle())
{
    AfxSetResourceHandle(NYXGetExtensionModule().hModule);
}

CResourceSwitch::~CResourceSwitch()
{
    AfxSetResourceHandle(m_hSaved);
}

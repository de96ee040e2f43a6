// The scoped resource-handle switch.
#include "diagnostics/ResourceSwitch.h"

#include "diagnostics/ModuleEntry.h"
#include "platform/Resources.h"

// The initialiser saves the current handle before the body replaces it.
CResourceSwitch::CResourceSwitch() : m_hSaved(AfxGetResourceHandle())
{
    AfxSetResourceHandle(NYXGetExtensionModule().hModule);
}

CResourceSwitch::~CResourceSwitch()
{
    // Nested switches must end in reverse order, or a stale handle stays set.
    AfxSetResourceHandle(m_hSaved);
}

// CScopedVariant: owns one VARIANT for a scope and clears it on every exit (for the system,
// hosts and plugins alike).
//
// Invariant: the VARIANT is initialised on construction and cleared (its BSTR freed, its
// interface released) on destruction, so code that fills it may return or throw at any point.
#pragma once

#include "platform/Export.h"

#include "platform/Variant.h"

class NYX_API CScopedVariant {
public:
    CScopedVariant() noexcept { VariantInit(&m_var); }
    ~CScopedVariant() { VariantClear(&m_var); }
    CScopedVariant(const CScopedVariant&) = delete;
    CScopedVariant& operator=(const CScopedVariant&) = delete;

    VARIANT& get() noexcept { return m_var; }
    VARIANT* operator&() noexcept { return &m_var; }

private:
    VARIANT m_var;
};

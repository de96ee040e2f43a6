// NyxReadEnableItemRule: the rule of an enable item read straight from its JSON value, for the
// library's own hot paths (enable evaluation, the block graph).
//
// Internal: it takes RapidJSON's value type, which the exported classes keep out of their
// signatures; hosts read an item's rule through CNYXUICommandEnableItemBlock::GetRule().
#pragma once

#include "config/NYXUICommandEnableItemBlock.h"
#include "host/JsonObject.h"

// The rule of an item value without an object around it: the same reading as the item's
// accessors, with no conversion or allocation. The texts are views into the value's document.
CNYXUICommandEnableItemBlock::Rule NyxReadEnableItemRule(const JsonValue& item) noexcept;
// The same into `rule`, which is reset first.
void NyxReadEnableItemRule(const JsonValue& item, CNYXUICommandEnableItemBlock::Rule& rule) noexcept;

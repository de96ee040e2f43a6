// The rule inputs of a command (CRuleInputs), for the authoring tools and their callers; the
// analysis lives beside the block graph in config/, where the engine may use it too.
#pragma once

#include "config/RuleInputs.h"

// The text and JSON forms of a CEnableExplanation, for nyxui explain and the mismatches of
// nyxui test.
//
// Invariant: both forms show the same facts; the text is indented two spaces per level and
// ends with a line feed.
#pragma once

#include <string>

#include "authoring/EnableExplainer.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/UIObjects.h"

// The explanation as indented lines, each prefixed with `indent`.
std::string ExplanationText(const CEnableExplanation& explanation, const std::string& indent = std::string());
// The explanation as a JSON object written into `line`; with `reason`, its text as the
// member "reason" first.
void WriteExplanation(CJsonLine& line, const CEnableExplanation& explanation, const CEnableReason* reason = nullptr);
// Explains command `name` for the selection and returns the text, indented by four spaces.
std::string ExplainAsText(CNYXUICommandEngine& engine, const std::wstring& name, CComPtr<IQvNYXUIElement> parent,
                          const UIElementRefs& elements);

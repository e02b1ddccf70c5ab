#pragma once

#include "cef/values.h"

#include <string>

// The compact JSON text of a rule object, as the engine's writer makes it.
std::string RuleJsonText(CefRefPtr<CefDictionaryValue> rule);

// A rule object whose "name" is no string is named by the MD5 hex digest of its JSON text, taken before
// the name is written into it.
void NameRuleIfUnnamed(CefRefPtr<CefDictionaryValue> rule);

/*
 * Gives a rule object a stable name, taken from a digest of its own JSON text, whenever it lacks a
 * string name.
 */
#include "resource/xrulename.h"

#include "cef/json.h"
#include "strutil.h"

std::string RuleJsonText(CefRefPtr<CefDictionaryValue> rule) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(rule);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

void NameRuleIfUnnamed(CefRefPtr<CefDictionaryValue> rule) {
  // A name of any other type, such as a number, is overwritten.
  if (rule->GetType("name") == VTYPE_STRING) return;
  rule->SetString("name", browserview::md5HexDigest(RuleJsonText(rule)));
}

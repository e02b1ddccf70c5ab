#include "speechjson.h"

namespace speechjson {

// Only an optional leading minus followed by digits passes: "-12" stays, while "", "-" and "1.5"
// all give "0".
std::string number(const std::string& decimal) {
  size_t at = decimal.size() > 1 && decimal[0] == '-' ? 1 : 0;
  if (at == decimal.size()) return "0";
  for (size_t i = at; i < decimal.size(); ++i) {
    if (decimal[i] < '0' || decimal[i] > '9') return "0";
  }
  return decimal;
}

}  // namespace speechjson

// Page reports under arbitrary input: reading never fails other than by refusing, and what it gives keeps
// the promises its users rely on.
#include "pagereport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<cefstandin::PageReport> report = cefstandin::ParsePageReport(text);
  if (!report) return 0;
  using Kind = cefstandin::PageReport::Kind;
  if (report->kind == Kind::Refused) {
    require(report->frame >= -1 && report->from >= -1);
    return 0;
  }
  require(report->frame >= 0);
  if (report->kind == Kind::Frame) require((report->frame == 0) == (report->parent < 0));
  for (const auto& argument : report->arguments) {
    require(argument != nullptr);
    if (argument->IsFunction()) require(argument->GetPageHandle() >= 0);
  }
  return 0;
}

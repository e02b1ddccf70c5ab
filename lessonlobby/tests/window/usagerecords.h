#pragma once
// The launcher's usage records as the tracking logger wrote them to its batch files in the data folder.

#include "batchfiles.h"
#include "comfunction.h"
#include "dotlog.h"
#include "xlogger.h"

#include <map>
#include <string>
#include <vector>

namespace lumtest {

// The usage records written so far with that name, as their content maps.
inline std::vector<std::map<std::string, std::string>> usageRecords(const std::string& name) {
  dotLogger().flushToFiles();
  std::vector<std::map<std::string, std::string>> found;
  const std::string folder = (ComFunction::appDataDir() + "GlobalLog").toStdString();
  for (const auto& file : trackingtest::batchFiles(folder)) {
    if (!file.object) continue;
    auto array = file.records();
    for (size_t i = 0; array && i < array->size(); ++i) {
      auto content = array->getObject(static_cast<unsigned>(i))->getObject("ContentParam");
      if (!content || content->optValue<std::string>("DotName", "") != name) continue;
      std::map<std::string, std::string> values;
      for (const auto& member : *content) values[member.first] = member.second.toString();
      found.push_back(values);
    }
  }
  return found;
}

}  // namespace lumtest

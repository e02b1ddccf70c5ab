#pragma once

#include <string>
#include <vector>

namespace agorartc {

// Records a call for agorartc::testing::calls() while a test has started the record: the name and its
// arguments, space-separated. Callers mask tokens and secrets first.
void recordCall(const std::string& name, const std::vector<std::string>& arguments = {});

}  // namespace agorartc

#pragma once

#include <string>
#include <vector>

namespace agorartc {

// Records a call for agorartc::testing::calls(): the name and its arguments, space-separated.
void recordCall(const std::string& name, const std::vector<std::string>& arguments = {});

}  // namespace agorartc

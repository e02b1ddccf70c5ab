#pragma once

#include <Poco/Dynamic/Var.h>

#include <string>

// Checks of the JSON texts the client writes compactly with members in name order.
namespace devservice {

// "" when no blank, tab or line break stands outside a string, else what is wrong.
std::string checkCompactJson(const std::string& body);

// "" when the members of every object in value are in byte order of their names, else the first one
// out of order.
std::string checkJsonNameOrder(const Poco::Dynamic::Var& value);

}  // namespace devservice

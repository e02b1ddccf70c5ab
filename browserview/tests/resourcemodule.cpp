// A resource module as a "Binary" provider loads it: resources by name through two C exports. Built twice,
// once without "HasResource".
#include <cstddef>
#include <cstring>

namespace {

const char kScript[] = "console.log('served from the module');";

}  // namespace

extern "C" {

#ifndef LUM_RESOURCE_MODULE_WITHOUT_HAS_RESOURCE
__attribute__((visibility("default"))) bool HasResource(const char* name) {
  return name && std::strcmp(name, "module.js") == 0;
}
#endif

__attribute__((visibility("default"))) bool GetResourceData(const char* name, size_t* size, const void** data) {
  if (!name || std::strcmp(name, "module.js") != 0) return false;
  *size = sizeof kScript - 1;
  *data = kScript;
  return true;
}

}

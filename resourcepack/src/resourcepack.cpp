/*
 * Implements the three exports: a one-row name table, a fixed version code, and a resource lookup
 * handed to findModuleResource under this library's own file name.
 */
#include "resourcepack/resourcepack.h"

#include "moduleresources.h"
#include "platform/paths.h"

#include <cstring>
#include <limits>

namespace {

struct NameRow {
  const char* name;
  int id;
};

const NameRow kNameTable[] = {
    {"resourcepack.bat", 10000},
};

constexpr int kVersionCode = 110;

}  // namespace

extern "C" {

int GetResourceId(const char* name) {
  if (!name) return 0;
  for (const auto& row : kNameTable) {
    if (std::strcmp(row.name, name) == 0) return row.id;
  }
  return 0;
}

int GetVersoncode() { return kVersionCode; }

bool LoadBinaryResource(unsigned int id, int* size, void** data) {
  if (!size || !data) return false;
  // Looked up by the library's own file name, as it is when loaded under that name.
  static const std::string ownFileName = platform::libraryFileName("resourcepack.dll");
  resourcepack::ModuleResource resource;
  // Only the low 16 bits of id are used, so 10000 + 65536 also finds resource 10000.
  if (!resourcepack::findModuleResource(ownFileName, resourcepack::kResourceType, id & 0xFFFFu, resource)) {
    return false;
  }
  // Sizes too large for int are refused. The outputs are written only after every lookup check has
  // passed.
  if (resource.size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  *size = static_cast<int>(resource.size);
  *data = const_cast<void*>(resource.data);
  return *size != 0 && *data != nullptr;
}

}  // extern "C"

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Binary resources carried by a loaded program or library: notes of the owner "LumResource" whose type
// is the resource type and whose descriptor is a 32-bit id followed by the bytes. They sit in the
// module's loaded segments, so they are read in place.
namespace resourcepack {

constexpr uint32_t kResourceType = 256;

struct ModuleResource {
  const void* data = nullptr;
  size_t size = 0;
};

// Looks in the loaded module whose file name is moduleFileName; with an empty name, or when no module of
// that name is loaded, in the program itself. False when the module carries no such resource.
bool findModuleResource(const std::string& moduleFileName, uint32_t type, uint32_t id, ModuleResource& resource);

}  // namespace resourcepack

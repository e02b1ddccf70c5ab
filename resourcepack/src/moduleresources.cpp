/*
 * Finds a resource note in the PT_NOTE segments of the modules loaded into the process, walking
 * them with dl_iterate_phdr. findModuleResource fills a Search, visits the module whose base file
 * name matches, and falls back to the program only when no module of that name was seen.
 * searchModule hands each note segment to findInNotes, which stops at the first note with the
 * right owner, type and id. The result points into the mapped segment rather than holding a copy.
 */
#include "moduleresources.h"

#include <link.h>

#include <cstring>

namespace resourcepack {
namespace {

// sizeof kOwner is 12, NUL included, which is the name size the note header must record.
constexpr char kOwner[] = "LumResource";

struct Search {
  std::string fileName;
  uint32_t type = 0;
  uint32_t id = 0;
  bool moduleFound = false;
  ModuleResource resource;
  bool resourceFound = false;
};

std::string baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Rounds up to a multiple of alignment: alignUp(13, 4) is 16, and alignUp(16, 4) stays 16.
size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Walks the notes of one PT_NOTE segment.
bool findInNotes(const unsigned char* notes, size_t size, size_t alignment, Search& search) {
  size_t offset = 0;
  while (offset + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + offset, sizeof header);
    const size_t nameStart = offset + sizeof header;
    const size_t descStart = alignUp(nameStart + header.n_namesz, alignment);
    const size_t next = alignUp(descStart + header.n_descsz, alignment);
    // This rejects a note whose descriptor would run past the segment, or whose sizes wrap next
    // around so the walk would not advance. The rest of that segment is then not searched.
    if (descStart > size || header.n_descsz > size - descStart || next <= offset) return false;
    const bool ours = header.n_namesz == sizeof kOwner && std::memcmp(notes + nameStart, kOwner, sizeof kOwner) == 0;
    // The descriptor must hold at least the 32-bit id. A note of exactly 4 bytes yields a resource
    // of size 0, which LoadBinaryResource then refuses.
    if (ours && header.n_type == search.type && header.n_descsz >= sizeof(uint32_t)) {
      uint32_t id = 0;
      std::memcpy(&id, notes + descStart, sizeof id);
      if (id == search.id) {
        search.resource.data = notes + descStart + sizeof id;
        search.resource.size = header.n_descsz - sizeof id;
        return true;
      }
    }
    offset = next;
  }
  return false;
}

void searchModule(const dl_phdr_info* info, Search& search) {
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && !search.resourceFound; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const auto* notes = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    // Notes are treated as 8-aligned only when the segment says 8; any other value is treated as
    // 4.
    const size_t alignment = segment.p_align == 8 ? 8 : 4;
    search.resourceFound = findInNotes(notes, segment.p_memsz, alignment, search);
  }
}

int visitNamed(dl_phdr_info* info, size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  // Unnamed entries, such as the program, are skipped. Returning 1 stops the walk at the first
  // module whose name matches, even when that module holds no resource.
  if (!info->dlpi_name || !*info->dlpi_name || baseName(info->dlpi_name) != search.fileName) return 0;
  search.moduleFound = true;
  searchModule(info, search);
  return 1;
}

// The program itself is the first module listed, the one without a name.
int visitProgram(dl_phdr_info* info, size_t, void* data) {
  // Returning 1 ends the walk after the first module listed, so only the program is searched.
  searchModule(info, *static_cast<Search*>(data));
  return 1;
}

}  // namespace

bool findModuleResource(const std::string& moduleFileName, uint32_t type, uint32_t id, ModuleResource& resource) {
  Search search;
  search.fileName = moduleFileName;
  search.type = type;
  search.id = id;
  if (!moduleFileName.empty()) dl_iterate_phdr(visitNamed, &search);
  // The fallback to the program happens only when no module had the name, not when the named
  // module lacked the resource.
  if (!search.moduleFound) dl_iterate_phdr(visitProgram, &search);
  if (!search.resourceFound) return false;
  resource = search.resource;
  return true;
}

}  // namespace resourcepack

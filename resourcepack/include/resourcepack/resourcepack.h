#pragma once

// The resource library: a name table, a version code and binary resources carried in the library file
// itself, handed out by numeric id.
#if defined(RESOURCEPACK_BUILDING)
#define RESOURCEPACK_EXPORT __attribute__((visibility("default")))
#else
#define RESOURCEPACK_EXPORT
#endif

extern "C" {

// The id of the first table row whose name equals name exactly (byte comparison), 0 when none does.
RESOURCEPACK_EXPORT int GetResourceId(const char* name);

// The library's version code.
RESOURCEPACK_EXPORT int GetVersoncode();

// Finds resource id (its low 16 bits) in the library loaded under its own file name. True when found and
// not empty: size and data then describe it; data points into the loaded library (read-only, valid while
// it stays loaded). When nothing is found, size and data are left as they were.
RESOURCEPACK_EXPORT bool LoadBinaryResource(unsigned int id, int* size, void** data);
}

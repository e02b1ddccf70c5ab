#pragma once

#include <cstdint>

// The engine's integer names, as the code over it spells them.
typedef int64_t int64;
typedef uint64_t uint64;
typedef int32_t int32;
typedef uint32_t uint32;

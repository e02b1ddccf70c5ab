#pragma once

#include <cstdint>
#include <string>

// The id under which a page call's callback waits for its reply: a four-digit number followed directly
// by the milliseconds since 1970. The number comes from a Mersenne twister seeded 5489 afresh (3612); ids
// made in the same millisecond, or after the clock stepped back, take the following numbers, so no two
// ids of the process are equal and no waiting callback is replaced by another's.
namespace browserrender {

std::string MakeCallbackId();
// The same for a given clock reading (tests).
std::string MakeCallbackIdAt(int64_t nowMs);

}  // namespace browserrender

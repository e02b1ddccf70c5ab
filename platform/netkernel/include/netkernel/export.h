#pragma once

// The network core builds with hidden symbols; what its users link against is marked with this.
#define NETKERNEL_API __attribute__((visibility("default")))

#pragma once

// httpagent builds with hidden symbols; its exported functions and classes are marked with this.
#define HTTPAGENT_API __attribute__((visibility("default")))

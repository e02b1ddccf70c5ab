#pragma once

// pushchannel builds with hidden symbols; its exports are marked with this.
#define PUSHCHANNEL_API __attribute__((visibility("default")))

#pragma once

// The kind of a tip box, which picks its icon. Callers pass kinds they read as numbers, and a kind this
// library does not know keeps the icon: the fixed underlying type makes every int a value of the type
// (without it, only 0-3 are, and any other number is undefined behaviour before a switch can ignore it).
enum BoxType : int {
  BoxInformation = 0,
  BoxWarning = 1,
  BoxError = 2,
};

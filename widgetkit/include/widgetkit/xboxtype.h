#pragma once

// The kind of a tip box, which picks its icon.
enum BoxType {
  BoxInformation = 0,
  BoxWarning = 1,
  BoxError = 2,
};

#pragma once

#include <QString>

// The receiver of the lesson's saved state: content is the snapshot text the service keeps, or empty.
class xImageInterface {
 public:
  virtual ~xImageInterface() = default;
  virtual void DoRecover(QString content) = 0;
};

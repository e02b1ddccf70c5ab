/*
 * Hands the destroy function to Qt's post routines while an application object exists, else to
 * atexit.
 */
#include "processend.h"

#include <QCoreApplication>
#include <cstdlib>

namespace lobby {

void destroyAtProcessEnd(void (*destroy)()) {
  if (QCoreApplication::instance()) {
    qAddPostRoutine(destroy);
  } else {
    std::atexit(destroy);
  }
}

}  // namespace lobby

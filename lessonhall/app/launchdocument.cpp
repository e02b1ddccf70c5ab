/*
 * Keeps the launch document in a function-local static: takeFromEnvironment copies it from the
 * environment and unsets the variable, and the getters return that copy.
 */
#include "launchdocument.h"

#include <cstdlib>

namespace launchdocument {

namespace {

QString& store() {
  static QString document;
  return document;
}

}  // namespace

void takeFromEnvironment() {
  const char* value = std::getenv(kEnvironmentName);
  if (!value) return;
  store() = QString::fromUtf8(value);
  ::unsetenv(kEnvironmentName);
}

QString taken() { return store(); }

QString launchArgument(const QStringList& arguments) {
  if (arguments.isEmpty()) return store();
  const QString last = arguments.last();
  // Arguments {program, ""} give the stored document.
  return last.isEmpty() ? store() : last;
}

}  // namespace launchdocument

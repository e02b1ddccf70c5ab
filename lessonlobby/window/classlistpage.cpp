/*
 * Keeps one process-wide factory that setFactory replaces and create calls. create returns null
 * until one is set.
 */
#include "classlistpage.h"

namespace {

ClassListPage::Factory& factory() {
  static ClassListPage::Factory instance;
  return instance;
}

}  // namespace

void ClassListPage::setFactory(Factory f) { factory() = std::move(f); }

ClassListPage* ClassListPage::create(QWidget* parent, const QString& url, QObject* bridge,
                                     const QString& objectName) {
  return factory() ? factory()(parent, url, bridge, objectName) : nullptr;
}

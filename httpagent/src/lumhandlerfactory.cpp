#include "httpagent/lumhandlerfactory.h"

#include <map>
#include <mutex>

namespace {

// The registry, made on first use and kept until exit. Items register during their programs' static
// initialisation; the lock keeps later registrations (tests, plug-ins) safe beside lookups.
struct Registry {
  std::mutex mutex;
  std::map<int, LumHandlerFactoryItemBase*> items;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

LumHandlerFactoryItemBase::LumHandlerFactoryItemBase(int id, std::string name) : m_id(id), m_name(std::move(name)) {}

LumHandlerFactoryItemBase::~LumHandlerFactoryItemBase() = default;

void LumHandlerFactory::registryHandler(int id, LumHandlerFactoryItemBase* item) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.items.emplace(id, item);  // an id registered already keeps its first item
}

void LumHandlerFactory::unRegistryHandler(int id, LumHandlerFactoryItemBase*) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.items.erase(id);
}

LumHttpHandler* LumHandlerFactory::createHandler(int id) {
  Registry& r = registry();
  LumHandlerFactoryItemBase* item = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.items.find(id);
    if (it != r.items.end()) item = it->second;
  }
  return item ? item->create() : nullptr;
}

#pragma once

#include "httpagent/export.h"
#include "httpagent/lumhttphandler.h"

#include <string>

// The registry of request ids: each calling program registers, per id, an item that makes the handler
// class for that id (LumHandlerFactoryItem, kept as static objects by the callers).

class HTTPAGENT_API LumHandlerFactoryItemBase {
 public:
  LumHandlerFactoryItemBase(int id, std::string name);
  LumHandlerFactoryItemBase(const LumHandlerFactoryItemBase&) = default;
  LumHandlerFactoryItemBase& operator=(const LumHandlerFactoryItemBase&) = default;
  virtual ~LumHandlerFactoryItemBase();

  // A new handler for this item's id and name, owned by the caller.
  virtual LumHttpHandler* create() = 0;

  int id() const { return m_id; }
  const std::string& name() const { return m_name; }

 private:
  int m_id;
  std::string m_name;
};

class HTTPAGENT_API LumHandlerFactory {
 public:
  // Registers the item for id unless the id is registered already (the first item stays).
  static void registryHandler(int id, LumHandlerFactoryItemBase* item);
  // Removes whatever item is registered for id; an absent id is no error.
  static void unRegistryHandler(int id, LumHandlerFactoryItemBase* item);
  // A new handler from the item of id, owned by the caller; null when the id has no item.
  static LumHttpHandler* createHandler(int id);

  LumHandlerFactory& operator=(const LumHandlerFactory&) { return *this; }
};

// Registers itself for id on construction and unregisters on destruction; makes handlers of class T.
// Instantiated in the calling programs.
template <class T>
class LumHandlerFactoryItem : public LumHandlerFactoryItemBase {
 public:
  LumHandlerFactoryItem(int id, std::string name) : LumHandlerFactoryItemBase(id, std::move(name)) {
    LumHandlerFactory::registryHandler(this->id(), this);
  }
  ~LumHandlerFactoryItem() override { LumHandlerFactory::unRegistryHandler(id(), this); }
  LumHandlerFactoryItem(const LumHandlerFactoryItem&) = delete;
  LumHandlerFactoryItem& operator=(const LumHandlerFactoryItem&) = delete;

  LumHttpHandler* create() override { return new T(id(), name()); }
};

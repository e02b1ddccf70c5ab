// The handler registry and the handlers it makes.
#include "httpagent/httpagent.h"
#include "recordingcaller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// Wall-clock milliseconds bracket the handler creation, so startMs can be checked against the same
// clock.
int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(LumHandlerFactory, TheFirstRegistrationOfAnIdStays) {
  // The second item uses the same id and must not replace the first: the handler still has the
  // post type and the name "FIRST".
  LumHandlerFactoryItem<LumHttpPostHandler> first(11003, "FIRST");
  LumHandlerFactoryItem<LumHttpDownloadHandler> second(11003, "SECOND");
  std::unique_ptr<LumHttpHandler> handler(LumHandlerFactory::createHandler(11003));
  ASSERT_NE(handler, nullptr);
  EXPECT_NE(dynamic_cast<LumHttpPostHandler*>(handler.get()), nullptr);
  EXPECT_EQ(handler->id(), 11003);
  EXPECT_EQ(handler->name(), "FIRST");
}

TEST(LumHandlerFactory, UnknownIdsGiveNoHandlerUntilRegistered) {
  // The id has no registration yet, so no handler is made.
  EXPECT_EQ(LumHandlerFactory::createHandler(424242), nullptr);
  {
    LumHandlerFactoryItem<LumHttpUploadHandler> item(424242, "LATE");
    std::unique_ptr<LumHttpHandler> handler(LumHandlerFactory::createHandler(424242));
    ASSERT_NE(handler, nullptr);
    EXPECT_NE(dynamic_cast<LumHttpUploadHandler*>(handler.get()), nullptr);
  }
  // The item's destruction unregistered the id.
  EXPECT_EQ(LumHandlerFactory::createHandler(424242), nullptr);
}

TEST(LumHandlerFactory, UnregisteringAnAbsentIdChangesNothing) {
  LumHandlerFactoryItem<LumHttpPostHandler> item(7001, "KEPT");
  // Id 7002 was never registered. Passing 7001's item under that id leaves 7001's registration in
  // place.
  LumHandlerFactory::unRegistryHandler(7002, &item);
  std::unique_ptr<LumHttpHandler> handler(LumHandlerFactory::createHandler(7001));
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->name(), "KEPT");
}

TEST(LumHandlerFactory, EachCreationIsANewIndependentHandler) {
  LumHandlerFactoryItem<LumHttpPostHandler> item(7003, "TWICE");
  const int64_t before = wallClockMs();
  std::unique_ptr<LumHttpHandler> a(LumHandlerFactory::createHandler(7003));
  std::unique_ptr<LumHttpHandler> b(LumHandlerFactory::createHandler(7003));
  const int64_t after = wallClockMs();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  for (const auto* handler : {a.get(), b.get()}) {
    // startMs falls between the two readings, so it is wall-clock milliseconds taken when the
    // handler was created.
    EXPECT_GE(handler->startMs(), before);
    EXPECT_LE(handler->startMs(), after);
    // A new handler has no event until a request gives it one.
    EXPECT_EQ(handler->event(), nullptr);
  }
  RecordingCaller caller;
  a->LumHttpHandler::request(&caller, "http://127.0.0.1:1/unused", "{}", {}, true);  // keeps the event only
  EXPECT_EQ(a->event(), &caller);
  // Keeping the event in a does not touch b, so the two handlers share no state.
  EXPECT_EQ(b->event(), nullptr);
}

TEST(LumHandlerFactory, HandlerClassesCopyTheirFields) {
  LumHttpDownloadHandler original(100, "LUM_HTTP_ID_DOWNLOAD");
  // The copy and the assignment keep the id, the name and the start time.
  LumHttpDownloadHandler copy(original);
  EXPECT_EQ(copy.id(), 100);
  EXPECT_EQ(copy.name(), "LUM_HTTP_ID_DOWNLOAD");
  EXPECT_EQ(copy.startMs(), original.startMs());
  LumHttpDownloadHandler assigned(1, "other");
  assigned = original;
  EXPECT_EQ(assigned.name(), "LUM_HTTP_ID_DOWNLOAD");
  // Deleting through the core's event interface runs the whole destructor.
  std::unique_ptr<IXAsyncHttpEvent> viaInterface(new CountedHandler<LumHttpUploadHandler>(200, "UP"));
  // CountedHandler counts live instances, so the count falls back to 0 only if the destructor ran
  // through the interface pointer.
  EXPECT_EQ(liveHandlers(), 1);
  viaInterface.reset();
  EXPECT_EQ(liveHandlers(), 0);
}

}  // namespace

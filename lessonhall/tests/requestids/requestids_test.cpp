// The request and signal ids and their registration with httpagent before main.
#include "httpagent/httpagent.h"
#include "lumrequestids.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// The handler subclass the factory must return for a row's id.
enum class Class { Post, Download, Upload };

// Comparing constant with the literal id catches a code whose value changed. name must equal the
// handler's name() exactly, and handlerClass selects the dynamic_cast in isOfClass.
struct Row {
  int constant;   // the constant of the code
  int id;         // the number it must have
  const char* name;
  Class handlerClass;
};

// All rows, in registration order.
const Row kRows[] = {
      {LUM_HTTP_ID_SIMPLE_REQUEST, 0, "LUM_HTTP_ID_SIMPLE_REQUEST", Class::Post},
      {LUM_HTTP_ID_DOWNLOAD, 100, "LUM_HTTP_ID_DOWNLOAD", Class::Download},
      {LUM_HTTP_ID_UPLOAD, 200, "LUM_HTTP_ID_UPLOAD", Class::Upload},
      {LUM_HTTP_ID_GET_LIVEINFO, 11003, "LUM_HTTP_ID_GET_LIVEINFO", Class::Post},
      {LUM_HTTP_ID_GET_IMAGEINFO, 11004, "LUM_HTTP_ID_GET_IMAGEINFO", Class::Post},
      {LUM_HTTP_ID_PULL_OLDMESSAGE, 11006, "LUM_HTTP_ID_PULL_OLDMESSAGE", Class::Post},
      {LUM_HTTP_ID_GET_UPGRADE, 11008, "LUM_HTTP_ID_GET_UPGRADE", Class::Post},
      {LUM_HTTP_ID_ATTEND_ROOM, 11009, "LUM_HTTP_ID_ATTEND_ROOM", Class::Post},
      {LUM_HTTP_ID_GET_POSITION, 11018, "LUM_HTTP_ID_GET_POSITION", Class::Post},
      {LUM_HTTP_ID_REMOTE_LOGIN, 11026, "LUM_HTTP_ID_REMOTE_LOGIN", Class::Post},
      {LUM_HTTP_ID_GET_BEANINFO, 11027, "LUM_HTTP_ID_GET_BEANINFO", Class::Post},
      {LUM_HTTP_IMAGE_COLLECTION, 11030, "LUM_HTTP_IMAGE_COLLECTION", Class::Post},
      {LUM_HTTP_ID_STUDENTINFO, 11032, "LUM_HTTP_ID_STUDENTINFO", Class::Post},
      {LUM_HTTP_ID_USER_JOINORLEAVE_ROOM, 11033, "LUM_HTTP_ID_USER_JOINORLEAVE_ROOM", Class::Post},
      {LUM_HTTP_ID_GET_MEDIAMESSAGE, 11037, "LUM_HTTP_ID_GET_MEDIAMESSAGE", Class::Post},
      {LUM_HTTP_CONNECTMIC_CALLBACK, 11038, "LUM_HTTP_CONNECTMIC_CALLBACK", Class::Post},
      {LUM_HTTP_ID_USER_OVERCONNECTMIC, 11039, "LUM_HTTP_ID_USER_OVERCONNECTMIC", Class::Post},
      {LUM_HTTP_ID_CHECK_CONNECTMICSTATE, 11040, "LUM_HTTP_ID_CHECK_CONNECTMICSTATE", Class::Post},
      {LUM_SCS_ID_SEND_CLASSOVER, 300004, "LUM_SCS_ID_SEND_CLASSOVER", Class::Post},
      {LUM_SCS_ID_GET_VUZEVUDFOIMAGE, 300007, "LUM_SCS_ID_GET_VUZEVUDFOIMAGE", Class::Post},
      {LUM_SCS_ID_ATTEND_SUCCESS, 300009, "LUM_SCS_ID_ATTEND_SUCCESS", Class::Post},
      {LUM_SCS_ID_LEAVE_RESULT, 300010, "LUM_SCS_ID_LEAVE_RESULT", Class::Post},
      {LUM_SCS_ID_GET_TRANSFERDATA, 300011, "LUM_SCS_ID_GET_TRANSFERDATA", Class::Post},
      {LUM_SCS_ID_SELECT_RESULT, 300013, "LUM_SCS_ID_SELECT_RESULT", Class::Post},
      {LUM_SCS_ID_REMOTE_LOGIN, 300014, "LUM_SCS_ID_REMOTE_LOGIN", Class::Post},
      {LUM_SCS_ID_BEAN_NOTICE, 300015, "LUM_SCS_ID_BEAN_NOTICE", Class::Post},
      {LUM_SCS_ID_OTHER_JOINORLEAVE_STATE, 300016, "LUM_SCS_ID_OTHER_JOINORLEAVE_STATE", Class::Post},
      {LUM_SCS_ID_DEVICE_CHANGED, 300020, "LUM_SCS_ID_DEVICE_CHANGED", Class::Post},
      {LUM_SCS_ID_QUALITY_LEVEL, 30000, "LUM_SCS_ID_QUALITY_LEVEL", Class::Post},
      {LUM_SCS_ID_GET_SIGN_FAILED, 31025, "LUM_SCS_ID_GET_SIGN_FAILED", Class::Post},
      {LUM_SCS_ID_CONNECTED, 31026, "LUM_SCS_ID_CONNECTED", Class::Post},
      {LUM_SCS_ID_DISCONNECTED, 31027, "LUM_SCS_ID_DISCONNECTED", Class::Post},
      {LUM_SCS_ID_QUESTIONTRANSER, 300021, "LUM_SCS_ID_QUESTIONTRANSER", Class::Post},
      {LUM_SCS_ID_VIDEO, 300022, "LUM_SCS_ID_VIDEO", Class::Post},
      {LUM_SCS_ID_MUTEAUDIO, 300023, "LUM_SCS_ID_MUTEAUDIO", Class::Post},
      {LUM_SCS_ID_HEADMOVE, 300024, "LUM_SCS_ID_HEADMOVE", Class::Post},
      {LUM_SCS_ID_PAGETURN, 300025, "LUM_SCS_ID_PAGETURN", Class::Post},
      {LUM_SCS_ID_SHOWQUESTION, 300026, "LUM_SCS_ID_SHOWQUESTION", Class::Post},
      {LUM_SCS_ID_CLEARALL, 300027, "LUM_SCS_ID_CLEARALL", Class::Post},
      {LUM_SCS_ID_VIDEOOPEN, 300028, "LUM_SCS_ID_VIDEOOPEN", Class::Post},
      {LUM_SCS_ID_ROOMCONFIG, 300030, "LUM_SCS_ID_ROOMCONFIG", Class::Post},
      {LUM_SCS_ID_TEACHER_MICMUTE, 300031, "LUM_SCS_ID_TEACHER_MICMUTE", Class::Post},
      {LUM_SCS_ID_TEACHER_CAMERAMUTE, 300032, "LUM_SCS_ID_TEACHER_CAMERAMUTE", Class::Post},
      {LUM_SCS_ID_REFRESHIMAGE, 300033, "LUM_SCS_ID_REFRESHIMAGE", Class::Post},
      {LUM_SCS_ID_ALLSEND_BEAN, 300034, "LUM_SCS_ID_ALLSEND_BEAN", Class::Post},
      {LUM_SCS_ID_UPWARD_THUMBUP, 300035, "LUM_SCS_ID_UPWARD_THUMBUP", Class::Post},
      {LUM_SCS_ID_BARRAGE_MESSAGE, 300037, "LUM_SCS_ID_BARRAGE_MESSAGE", Class::Post},
      {LUM_SCS_ID_USER_CONNECTMIC, 300038, "LUM_SCS_ID_USER_CONNECTMIC", Class::Post},
      {LUM_SCS_ID_OTHER_CONNECTMIC, 300040, "LUM_SCS_ID_OTHER_CONNECTMIC", Class::Post},
      {LUM_SCS_ID_CONNECTMIC_MOVEWND, 300041, "LUM_SCS_ID_CONNECTMIC_MOVEWND", Class::Post},
      {LUM_SCS_ID_NATIVESYNCH_MESSAGE, 399999, "LUM_SCS_ID_NATIVESYNCH_MESSAGE", Class::Post},
};

// Each case checks with dynamic_cast only that the handler is of the named type or derives from
// it. The final return is reached only for a value outside the three enumerators.
bool isOfClass(LumHttpHandler* handler, Class handlerClass) {
  switch (handlerClass) {
    case Class::Download:
      return dynamic_cast<LumHttpDownloadHandler*>(handler) != nullptr;
    case Class::Upload:
      return dynamic_cast<LumHttpUploadHandler*>(handler) != nullptr;
    case Class::Post:
      return dynamic_cast<LumHttpPostHandler*>(handler) != nullptr;
  }
  return false;
}

TEST(RequestIds, EveryRowIsRegisteredWithItsClassAndName) {
  std::set<int> ids;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The code's value must equal the number written in the row.
    EXPECT_EQ(row.constant, row.id);
    ids.insert(row.id);
    // createHandler returns a raw pointer that this test owns, so unique_ptr deletes each handler
    // at the end of its iteration. If any id yields null, the ASSERT_NE below stops the test
    // there, and later rows go unchecked.
    std::unique_ptr<LumHttpHandler> handler(LumHandlerFactory::createHandler(row.id));
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(isOfClass(handler.get(), row.handlerClass));
    EXPECT_EQ(handler->id(), row.id);
    EXPECT_EQ(handler->name(), row.name);
  }
  // The table has 51 rows. The set reaches 51 only if no two rows share an id.
  EXPECT_EQ(ids.size(), 51u);  // no id twice
}

TEST(RequestIds, TheFactoryHoldsExactlyTheTable) {
  std::set<int> registered;
  // The scan runs from -10 to 400000 inclusive, covering every table id from 0 to 399999 with a
  // margin on each side. Any handler registered in that range but absent from the table makes the
  // two sets differ; ids outside the range are not seen.
  for (int id = -10; id <= 400000; ++id) {
    std::unique_ptr<LumHttpHandler> handler(LumHandlerFactory::createHandler(id));
    if (handler) registered.insert(id);
  }
  std::set<int> expected;
  for (const Row& row : kRows) expected.insert(row.id);
  EXPECT_EQ(registered, expected);
}

TEST(RequestIds, EachCreationMakesANewHandler) {
  std::unique_ptr<LumHttpHandler> a(LumHandlerFactory::createHandler(LUM_HTTP_ID_ATTEND_ROOM));
  // Two calls with the same id must yield distinct objects. The factory must make a new handler
  // each time rather than hand back a shared one, and both are deleted separately here.
  std::unique_ptr<LumHttpHandler> b(LumHandlerFactory::createHandler(LUM_HTTP_ID_ATTEND_ROOM));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->name(), "LUM_HTTP_ID_ATTEND_ROOM");
}

}  // namespace

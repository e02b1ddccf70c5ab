/*
 * Checks that X11 events, built in memory as xcb structs or raw byte buffers, are turned by
 * translateXcbEvent into Windows-style NativeMessage records, and that dispatchNativeMessage hands
 * such records to the application's native event filters and then to a target window. The
 * translation tests fill one event per case and compare message, wParam, hwnd, the packed client
 * point in lParam, the root point and the time. The dispatch tests install recording filters on
 * the shared QCoreApplication instance and remove them before returning.
 */
#include "platform/nativemessage.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace {

// Fixed window, time and coordinates let every translated case be checked against the same values;
// event_y of -2 makes the negative client coordinate go through lParam.
xcb_button_press_event_t coreButton(std::uint8_t type, std::uint8_t button, std::uint16_t state) {
  xcb_button_press_event_t e;
  // Zeroing first leaves sequence, root, child and padding at 0, so the translation reads no
  // leftover stack bytes.
  std::memset(&e, 0, sizeof e);
  e.response_type = type;
  e.detail = button;
  e.time = 4242;
  e.event = 0x1200007;
  e.root_x = 300;
  e.root_y = 200;
  e.event_x = 30;
  e.event_y = -2;
  e.state = state;
  return e;
}

// state holds what was down before the event and wParam what is down after it: releasing button 1
// with only BUTTON_MASK_1 set gives 0, while pressing 3 with button 1 held gives MK_LBUTTON |
// MK_RBUTTON.
TEST(NativeMessage, CoreButtonEventsBecomeMouseMessages) {
  struct Case {
    std::uint8_t type, button;
    std::uint16_t state;
    bool translated;
    std::uint32_t message;
    std::uintptr_t wParam;
  } cases[] = {
      {XCB_BUTTON_RELEASE, 1, XCB_BUTTON_MASK_1, true, WM_LBUTTONUP, 0},
      {XCB_BUTTON_RELEASE, 3, XCB_BUTTON_MASK_3 | XCB_MOD_MASK_SHIFT, true, WM_RBUTTONUP, MK_SHIFT},
      {XCB_BUTTON_RELEASE, 2, XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_1, true, WM_MBUTTONUP, MK_LBUTTON},
      {XCB_BUTTON_PRESS, 1, XCB_MOD_MASK_CONTROL, true, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL},
      {XCB_BUTTON_PRESS, 3, XCB_BUTTON_MASK_1, true, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
      {XCB_BUTTON_PRESS | 0x80, 1, 0, true, WM_LBUTTONDOWN, MK_LBUTTON},  // sent by another client
      {XCB_BUTTON_RELEASE, 4, 0, false, 0, 0},                             // wheel
      {XCB_BUTTON_PRESS, 5, 0, false, 0, 0},
      {XCB_BUTTON_RELEASE, 8, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    xcb_button_press_event_t e = coreButton(c.type, c.button, c.state);
    NativeMessage m;
    // The second argument is the input-extension opcode; core events need none, so 0 is passed.
    ASSERT_EQ(translateXcbEvent(&e, 0, m), c.translated) << int(c.type) << " " << int(c.button);
    if (!c.translated) continue;
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.wParam, c.wParam) << int(c.button);
    EXPECT_EQ(m.hwnd, 0x1200007u);
    EXPECT_EQ(mouseLParamX(m.lParam), 30);
    EXPECT_EQ(mouseLParamY(m.lParam), -2);
    EXPECT_EQ(m.pt.x, 300);
    EXPECT_EQ(m.pt.y, 200);
    EXPECT_EQ(m.time, 4242u);
  }
}

// Only nonlinear, ancestor and virtual details in normal or while-grabbed mode are expected to
// translate, with wParam 1 for focus in and 0 for focus out; inferior or pointer details and grab
// or ungrab modes give nothing.
TEST(NativeMessage, FocusChangesOfTopLevelsBecomeActivationMessages) {
  struct Case {
    std::uint8_t type, detail, mode;
    bool translated;
    std::uintptr_t wParam;
  } cases[] = {
      {XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_NORMAL, true, 1},
      {XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_NORMAL, true, 0},
      {XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_ANCESTOR, XCB_NOTIFY_MODE_WHILE_GRABBED, true, 1},
      {XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_VIRTUAL, XCB_NOTIFY_MODE_NORMAL, true, 0},
      {XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_INFERIOR, XCB_NOTIFY_MODE_NORMAL, false, 0},
      {XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_POINTER, XCB_NOTIFY_MODE_NORMAL, false, 0},
      {XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_GRAB, false, 0},
      {XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_UNGRAB, false, 0},
  };
  for (const Case& c : cases) {
    xcb_focus_in_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = c.type;
    e.detail = c.detail;
    e.mode = c.mode;
    e.event = 77;
    NativeMessage m;
    ASSERT_EQ(translateXcbEvent(&e, 0, m), c.translated) << int(c.type) << " " << int(c.detail) << " " << int(c.mode);
    if (!c.translated) continue;
    EXPECT_EQ(m.message, WM_NCACTIVATE);
    EXPECT_EQ(m.wParam, c.wParam);
    EXPECT_EQ(m.hwnd, 77u);
  }
}

// An input-extension device event as xcb hands it over: 32 bytes, the full sequence number, then the
// rest of the wire data.
std::vector<unsigned char> xiButtonEvent(std::uint8_t opcode, std::uint16_t type, std::uint32_t button,
                                         std::uint8_t buttonsDown, std::uint32_t modifiers,
                                         std::uint32_t wireTail = 56) {
  // The 4 bytes of full sequence number sit at 32, so every field past the first 32 bytes lies 4
  // bytes after its wire offset.
  std::vector<unsigned char> bytes(36 + 64, 0);
  auto put = [&](std::size_t offset, auto value) { std::memcpy(bytes.data() + offset, &value, sizeof value); };
  bytes[0] = XCB_GE_GENERIC;
  bytes[1] = opcode;
  // The length field counts 4-byte words beyond the first 32 bytes: the default 56 gives 14; the
  // cases with 40 and 52 shorten what the event claims to carry.
  put(4, std::uint32_t(wireTail / 4));
  put(8, type);
  put(12, std::uint32_t(999));               // time
  put(16, button);                           // detail
  put(24, std::uint32_t(0x3400001));         // event window
  // Positions are 16.16 fixed point; event x is 12.5 here and the test expects 12, so the fraction
  // is dropped.
  put(36, std::int32_t(500 << 16));          // root x
  put(40, std::int32_t(250 << 16));          // root y
  put(44, std::int32_t((12 << 16) | 0x8000));  // event x, with a fraction
  put(48, std::int32_t(34 << 16));           // event y
  put(52, std::uint16_t(1));                 // one word of button mask
  put(76, modifiers);                        // effective modifiers
  // First byte of the button mask: bit n set means button n is down, so 1 << 1 is the left button.
  bytes[84] = buttonsDown;
  return bytes;
}

// Types 4, 5 and 6 are press, release and motion; as with core events, a press of button 1 on an
// empty mask still gives MK_LBUTTON, and a release drops the released button.
TEST(NativeMessage, InputExtensionButtonEventsBecomeMouseMessages) {
  const std::uint8_t opcode = 131;
  struct Case {
    std::vector<unsigned char> event;
    bool translated;
    std::uint32_t message;
    std::uintptr_t wParam;
  } cases[] = {
      {xiButtonEvent(opcode, 5, 1, 1 << 1, 0), true, WM_LBUTTONUP, 0},
      {xiButtonEvent(opcode, 5, 3, (1 << 3) | (1 << 1), XCB_MOD_MASK_CONTROL), true, WM_RBUTTONUP, MK_LBUTTON | MK_CONTROL},
      {xiButtonEvent(opcode, 4, 1, 0, XCB_MOD_MASK_SHIFT), true, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
      {xiButtonEvent(opcode, 5, 4, 0, 0), false, 0, 0},             // wheel
      {xiButtonEvent(opcode, 6, 0, 0, 0), false, 0, 0},             // motion
      {xiButtonEvent(opcode + 1, 5, 1, 0, 0), false, 0, 0},         // another extension
      {xiButtonEvent(opcode, 5, 1, 0, 0, 40), false, 0, 0},         // shorter than a device event
      {xiButtonEvent(opcode, 5, 1, 1 << 1, 0, 52), true, WM_LBUTTONUP, 0},  // mask not carried
  };
  for (const Case& c : cases) {
    NativeMessage m;
    ASSERT_EQ(translateXcbEvent(c.event.data(), opcode, m), c.translated);
    if (!c.translated) continue;
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.wParam, c.wParam);
    EXPECT_EQ(m.hwnd, 0x3400001u);
    EXPECT_EQ(mouseLParamX(m.lParam), 12);
    EXPECT_EQ(mouseLParamY(m.lParam), 34);
    EXPECT_EQ(m.pt.x, 500);
    EXPECT_EQ(m.pt.y, 250);
    EXPECT_EQ(m.time, 999u);
  }
  // Without a known opcode no generic event is taken for a pointer event.
  NativeMessage m;
  // Opcode 0 stands for no known input extension, so even a well-formed device event is refused,
  // as is a null event.
  EXPECT_FALSE(translateXcbEvent(xiButtonEvent(opcode, 5, 1, 0, 0).data(), 0, m));
  EXPECT_FALSE(translateXcbEvent(nullptr, opcode, m));
}

// Values at the ends of the signed 16-bit range, and negatives, must come back unchanged from the
// packed lParam.
TEST(NativeMessage, MouseLParamKeepsSignedClientCoordinates) {
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {1, 2}, {-1, -1}, {32767, -32768}, {1920, 1080}};
  for (const Case& c : cases) {
    std::intptr_t l = makeMouseLParam(c.x, c.y);
    EXPECT_EQ(mouseLParamX(l), c.x);
    EXPECT_EQ(mouseLParamY(l), c.y);
  }
}

// Records the type and message of every native event it sees; consume is what it returns, that is
// whether it handled the event.
struct RecordingFilter : QAbstractNativeEventFilter {
  std::vector<std::pair<QByteArray, std::uint32_t>> seen;
  bool consume = false;
  bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
    seen.emplace_back(type, static_cast<NativeMessage*>(message)->message);
    return consume;
  }
};

class RecordingWidget : public QWidget {
 public:
  std::vector<std::uint32_t> seen;

 protected:
  // Records only events of the native-message type, then lets the base class handle them as usual.
  bool nativeEvent(const QByteArray& type, void* message, long* result) override {
    if (type == nativeMessageEventType()) seen.push_back(static_cast<NativeMessage*>(message)->message);
    return QWidget::nativeEvent(type, message, result);
  }
};

TEST(NativeMessage, DispatchReachesFiltersThenTheTargetWindow) {
  RecordingFilter filter;
  QCoreApplication::instance()->installNativeEventFilter(&filter);
  RecordingWidget widget;
  widget.resize(50, 50);
  widget.show();
  ASSERT_TRUE(widget.windowHandle());

  NativeMessage activate;
  activate.message = WM_NCACTIVATE;
  activate.wParam = 1;
  // Returns false because no filter handled the message; the widget still received it.
  EXPECT_FALSE(dispatchNativeMessage(activate, widget.windowHandle()));
  NativeMessage release;
  release.message = WM_RBUTTONUP;
  // Without a target window only the filters see it, so widget.seen keeps one entry.
  EXPECT_FALSE(dispatchNativeMessage(release));  // no target: filters only

  ASSERT_EQ(filter.seen.size(), 2u);
  // The type string is the one Qt uses for Windows messages, so handlers written for that type
  // receive these records.
  EXPECT_EQ(filter.seen[0].first, "windows_generic_MSG");
  EXPECT_EQ(filter.seen[0].second, WM_NCACTIVATE);
  EXPECT_EQ(filter.seen[1].second, WM_RBUTTONUP);
  EXPECT_EQ(widget.seen, std::vector<std::uint32_t>{WM_NCACTIVATE});

  // A filter that handles a message keeps it from the window, as the message loop does.
  filter.consume = true;
  // Once the filter handles the message, dispatch returns true and the widget is not reached, so
  // its count stays 1.
  EXPECT_TRUE(dispatchNativeMessage(activate, widget.windowHandle()));
  EXPECT_EQ(widget.seen.size(), 1u);
  // The filter is a local; leaving it installed would leave the application pointing at a
  // destroyed object.
  QCoreApplication::instance()->removeNativeEventFilter(&filter);
}

TEST(NativeMessage, TranslatorIsIdleOffX11AndInstallsOnce) {
  // Offscreen there are no X11 events; installing twice must not add a second translator.
  installNativeMessageTranslator();
  // A second call must not add a second translator; one dispatched message must still reach the
  // filter exactly once.
  installNativeMessageTranslator();
  RecordingFilter filter;
  QCoreApplication::instance()->installNativeEventFilter(&filter);
  NativeMessage m;
  m.message = WM_LBUTTONUP;
  dispatchNativeMessage(m);
  EXPECT_EQ(filter.seen.size(), 1u);
  QCoreApplication::instance()->removeNativeEventFilter(&filter);
}

}  // namespace

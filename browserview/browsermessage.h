#pragma once

#include <cstdint>
#include <vector>

// The notifications the browser library sends its host window. Each carries wParam BROWSER_MSG_MAGIC and
// in lParam either 0, or a std::string* of compact UTF-8 JSON made with new, which the receiver deletes
// (the sender deletes it itself when posting fails), or, for WM_BROWSER_PAINT only, a BrowserPaintFrame*
// that the receiver deletes without freeing its pixels. All are posted except WM_BROWSER_PAINT, which is
// sent and handled before the sender goes on.

inline constexpr unsigned int WM_BROWSER_CREATED = 4025;
inline constexpr unsigned int WM_BROWSER_COOKIE = 4026;
inline constexpr unsigned int WM_BROWSER_LOAD_START = 4027;
inline constexpr unsigned int WM_BROWSER_LOAD_END = 4028;
inline constexpr unsigned int WM_BROWSER_LOAD_ERROR = 4029;
inline constexpr unsigned int WM_BROWSER_DOWNLOAD_PROGRESS = 4030;
inline constexpr unsigned int WM_BROWSER_CALL_METHOD = 4031;
inline constexpr unsigned int WM_BROWSER_INVOKE_METHOD = 4032;
inline constexpr unsigned int WM_BROWSER_JS_EXCEPTION = 4033;
inline constexpr unsigned int WM_BROWSER_RENDER_TERMINATED = 4034;
inline constexpr unsigned int WM_BROWSER_PLUGIN_CRASHED = 4035;
inline constexpr unsigned int WM_BROWSER_BEFORE_CLOSE = 4036;
inline constexpr unsigned int WM_BROWSER_PAINT = 4037;
inline constexpr unsigned int WM_BROWSER_FILE_DIALOG = 4038;
// Never leaves the library: a browser window tells itself that it exists (wParam 0).
inline constexpr unsigned int WM_BROWSER_WINDOW_CREATED = 5024;

// A message number alone does not make a browser notification; this wParam does.
inline constexpr std::uintptr_t BROWSER_MSG_MAGIC = 0x5AA23FF6;

// Right and bottom are exclusive: x + width and y + height of the engine's rectangle.
struct DirtyRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// One off-screen frame. The pixels are the engine's 32-bit BGRA buffer, rows from the top, width * 4
// bytes a row, valid only while the receiver handles the message.
struct BrowserPaintFrame {
  std::vector<DirtyRect> dirtyRects;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float scale = 1.0f;
  const unsigned char* pixels = nullptr;
  std::int32_t logicalWidth = 0;   // floor(width / scale)
  std::int32_t logicalHeight = 0;  // floor(height / scale)
};

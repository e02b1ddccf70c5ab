// The system-utility unit: facts about the machine (processor, memory, disks, screen) and registry values.

#include "sysutil.h"

#include "sysutil_internal.h"
#include "platform/paths.h"
#include "platform/registrykey.h"
#include "platform/sysfacts.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace sysutil {

using namespace detail;

// ---- Machine facts ----

std::string cpuNameFromRegistry() { return platform::processorInfo().name; }

std::string productNameFromRegistry() { return platform::operatingSystemName(); }

// Joins the processor and memory figures into one comma-separated line. snprintf cuts the text at
// 1023 characters.
std::string systemSummaryText() {
  platform::ProcessorInfo cpu = platform::processorInfo();
  platform::MemoryStatus memory;
  platform::memoryStatus(memory);
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer,
                "CPU Name:%s, CPU Num:%s,CPU Type:%s, CPU Level:%s,CPU Revision:%s,Memory Usage Rate:%s,Physical "
                "Memory:%s,Available Physical Memory:%s,Total Virtual Memory:%s,Available Virtual Memory:%s, "
                "systemVersion:%s",
                cpu.name.c_str(), std::to_string(cpu.count).c_str(), std::to_string(cpu.type).c_str(),
                std::to_string(cpu.level).c_str(), std::to_string(cpu.revision).c_str(),
                std::to_string(memory.loadPercent).c_str(), std::to_string(memory.totalPhysical).c_str(),
                std::to_string(memory.availablePhysical).c_str(), std::to_string(memory.totalVirtual).c_str(),
                std::to_string(memory.availableVirtual).c_str(), productNameFromRegistry().c_str());
  return buffer;
}

std::string readRegistryString(const std::string& keyPath, const std::string& valueName) {
  std::string value;
  // A found value is cut to its first 260 characters. Every failed read returns an empty string.
  if (platform::readRegistryText(keyPath, valueName, value)) return value.size() > 260 ? value.substr(0, 260) : value;
  // Reading a missing key makes it (an empty settings file), as opening it for writing does.
  std::string file = platform::registryIniFile(platform::registryKeyLocation(keyPath));
  if (!pathExists(file)) {
    platform::makeDirectories(folderOf(file));
    // Opening in append mode creates the file without touching content that is already there.
    std::ofstream touch(file, std::ios::app);
  }
  return std::string();
}

// Integer division maps the stored DPI to only two factors: 96 or 144 give 1.0, and 192 or more
// give 2.0. A missing or non-numeric value gives 1.0.
double screenScaleFactor() {
  std::string text;
  if (!platform::readRegistryText("HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", text)) {
    return 1.0;
  }
  try {
    return std::stoi(text) / 96 >= 2 ? 2.0 : 1.0;
  } catch (...) {
    return 1.0;
  }
}

// Reports true unconditionally.
bool isWindows7OrLater() { return true; }

// Fills rect with the whole X screen, or with the first desktop's _NET_WORKAREA when workArea is
// set and that property exists. It returns true even when no display connection can be made, and
// rect then stays zeroed.
bool monitorRect(Rect& rect, bool workArea) {
  rect = Rect{};
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return true;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // screenNumber, filled in by xcb_connect, selects which root screen to step to.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (screens.rem) {
    const xcb_screen_t* screen = screens.data;
    rect = Rect{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    if (workArea) {
      static const char kName[] = "_NET_WORKAREA";
      // xcb allocates its replies with malloc, so unique_ptr with free releases them on every
      // path.
      std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
          xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr),
          &std::free);
      if (atom && atom->atom != XCB_ATOM_NONE) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> area(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
            &std::free);
        // The first desktop's area: x, y, width, height.
        if (area && area->format == 32 && xcb_get_property_value_length(area.get()) >= 16) {
          const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(area.get()));
          // The width and height are added to x and y to give the right and bottom edges. For
          // example, 0, 24, 1920, 1056 becomes {0, 24, 1920, 1080}.
          rect = Rect{static_cast<int>(value[0]), static_cast<int>(value[1]), static_cast<int>(value[0] + value[2]),
                      static_cast<int>(value[1] + value[3])};
        }
      }
    }
  }
  xcb_disconnect(connection);
  return true;
}

float availablePhysicalMemoryGB() {
  platform::MemoryStatus memory;
  if (!platform::memoryStatus(memory)) return 0.0f;
  // Bytes divided by 2^30, so these are binary gigabytes; a failed query gives 0.
  return static_cast<float>(memory.availablePhysical) / static_cast<float>(1ull << 30);
}

float totalPhysicalMemoryGB() {
  platform::MemoryStatus memory;
  if (!platform::memoryStatus(memory)) return 0.0f;
  return static_cast<float>(memory.totalPhysical) / static_cast<float>(1ull << 30);
}

std::string memoryLoadPercentText() {
  platform::MemoryStatus memory;
  platform::memoryStatus(memory);
  return std::to_string(memory.loadPercent);
}

float freeDiskSpaceGB(const std::string& path) {
  uint64_t bytes = 0;
  // An empty path measures the disk of the data home.
  if (!platform::freeDiskBytes(path.empty() ? platform::dataHome() : path, bytes)) return 0.0f;
  return static_cast<float>(bytes) / static_cast<float>(1ull << 30);
}

bool isDiskSpaceLow(const std::string& path) {
  uint64_t bytes = 0;
  if (!platform::freeDiskBytes(path.empty() ? platform::dataHome() : path, bytes)) return false;
  // Low means under 1048576 bytes (1 MiB) free. A failed query reports the disk as not low.
  return bytes < 1048576;
}

// Samples the cumulative CPU times one second apart, which blocks the caller for that second. Busy
// percent is (total - idle) * 100 / total, truncated: 400 ticks with 300 idle gives "25".
std::string systemCpuUsageText() {
  platform::CpuTimes before, after;
  platform::systemCpuTimes(before);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  platform::systemCpuTimes(after);
  uint64_t total = after.total - before.total;
  uint64_t idle = after.idle - before.idle;
  if (total == 0) return "0";
  return std::to_string((total - idle) * 100 / total);
}

}  // namespace sysutil

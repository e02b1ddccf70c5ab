/*
 * Tests the time conversions, the clock check's order and threshold, and host list parsing, each
 * with a table of cases. Scripted builds ClockCheckParts from lambdas that log into asked and set.
 * Each check can therefore look at both the exit code of runClockCheck and which sources were
 * asked.
 */
#include "clockcheck.h"
#include "clocksettings.h"
#include "filetime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace clockfix;

namespace {

constexpr FileTime kSecond = kFileTimeUnitsPerSecond;
// 2024-01-01 00:00:00 UTC.
const FileTime kNewYear2024 = fileTimeFromUnixMicroseconds(int64_t(1704067200) * 1000000);

struct ProtocolCase {
  uint32_t answer;
  const char* time;
};

TEST(TimeProtocolAnswer, CountsFrom1900AndCarriesOnAfterThe2036Wrap) {
  const ProtocolCase cases[] = {
      {3913056000u, "2024-01-01 00:00:00 UTC"},
      {0x80000000u, "1968-01-20 03:14:08 UTC"},
      {0xFFFFFFFFu, "2036-02-07 06:28:15 UTC"},
      {0u, "2036-02-07 06:28:16 UTC"},  // the wrap: seconds counted on from 2^32
      {1u, "2036-02-07 06:28:17 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFileTime(fileTimeFromTimeProtocol(c.answer)), c.time) << c.answer;
  // Checks the exact count as well, not just its text to the second.
  EXPECT_EQ(fileTimeFromTimeProtocol(3913056000u), kNewYear2024);
}

struct DateCase {
  std::string header;
  bool valid;
  const char* time;
};

TEST(HttpDate, ReadsTheFormatsHttpAllowsAndRejectsTheRest) {
  const DateCase cases[] = {
      {"Mon, 01 Jan 2024 00:00:00 GMT", true, "2024-01-01 00:00:00 UTC"},
      {"Monday, 01-Jan-24 00:00:00 GMT", true, "2024-01-01 00:00:00 UTC"},
      {"Mon Jan  1 00:00:00 2024", true, "2024-01-01 00:00:00 UTC"},
      {"Sat, 01 Jun 2030 12:34:56 GMT", true, "2030-06-01 12:34:56 UTC"},
      {"Mon, 01 Jan 2024 02:00:00 +0200", true, "2024-01-01 00:00:00 UTC"},
      {"", false, ""},
      {"tomorrow", false, ""},
      {"Mon, 45 Foo 2024 99:00:00 GMT", false, ""},
  };
  for (const auto& c : cases) {
    FileTime time = 0;
    // For invalid dates only the false result is checked, not what is left in time.
    EXPECT_EQ(fileTimeFromHttpDate(c.header, time), c.valid) << c.header;
    if (c.valid) {
      EXPECT_EQ(formatFileTime(time), c.time) << c.header;
    }
  }
}

// A check over scripted sources and a fixed clock, recording who was asked and what was set.
struct Scripted {
  std::vector<bool> httpsAnswers;
  bool timeServerAnswers = true;
  FileTime answer = kNewYear2024;
  FileTime now = kNewYear2024;
  int setResult = 0;

  std::vector<int> asked;  // 0.. for HTTPS hosts, -1 for the time server
  std::vector<FileTime> set;

  int run() {
    ClockCheckParts parts;
    for (size_t i = 0; i < httpsAnswers.size(); ++i) {
      // The lambdas capture this, so they are valid only while this Scripted object lives, as it
      // does through run.
      parts.httpsSources.push_back([this, i](FileTime& time) {
        asked.push_back(static_cast<int>(i));
        // Source i answers answer + i seconds, so a set time tells which source it came from.
        if (httpsAnswers[i]) time = answer + static_cast<FileTime>(i) * kSecond;
        return bool(httpsAnswers[i]);
      });
    }
    parts.timeServer = [this](FileTime& time) {
      asked.push_back(-1);
      // One second early, so it differs from every HTTPS answer.
      if (timeServerAnswers) time = answer - kSecond;
      return timeServerAnswers;
    };
    parts.now = [this] { return now; };
    parts.setClock = [this](FileTime time) {
      set.push_back(time);
      return setResult;
    };
    return runClockCheck(parts);
  }
};

TEST(ClockCheck, AsksTheHttpsHostsInOrderThenTheTimeServer) {
  struct Case {
    std::vector<bool> https;
    bool timeServer;
    std::vector<int> asked;
    int result;
  };
  // With now equal to answer, every answer is within a second of now. The result is therefore -1
  // with nothing set, and the cases differ only in who is asked.
  const Case cases[] = {
      {{true, true, true}, true, {0}, -1},
      {{false, true, true}, true, {0, 1}, -1},
      {{false, false, false}, true, {0, 1, 2, -1}, -1},
      {{false, false, false}, false, {0, 1, 2, -1}, -1},
      {{}, false, {-1}, -1},
  };
  for (const auto& c : cases) {
    Scripted check;
    check.httpsAnswers = c.https;
    check.timeServerAnswers = c.timeServer;
    EXPECT_EQ(check.run(), c.result);
    EXPECT_EQ(check.asked, c.asked);
    EXPECT_TRUE(check.set.empty());
  }
}

TEST(ClockCheck, SetsTheClockOnlyBeyondTwoHoursEitherWay) {
  struct Case {
    FileTime clockOffset;  // system clock minus the obtained time
    bool sets;
  };
  const Case cases[] = {
      {0, false},
      {7200 * kSecond, false},
      {-7200 * kSecond, false},
      {7201 * kSecond - 1, false},  // 7200.9999999 s: whole seconds count
      {-(7201 * kSecond - 1), false},
      {7201 * kSecond, true},
      {-7201 * kSecond, true},
      {400LL * 24 * 3600 * kSecond, true},
  };
  for (const auto& c : cases) {
    Scripted check;
    // Only source 0 answers, with answer itself, so a set clock must receive exactly answer.
    check.httpsAnswers = {true};
    check.now = check.answer + c.clockOffset;
    check.setResult = 1;  // EPERM: passed on as the exit code
    EXPECT_EQ(check.run(), c.sets ? 1 : -1) << c.clockOffset;
    EXPECT_EQ(check.set, c.sets ? std::vector<FileTime>{check.answer} : std::vector<FileTime>{}) << c.clockOffset;
  }
}

TEST(ClockFixSettings, HostListsTakeOptionalPorts) {
  struct Case {
    std::string list;
    std::vector<std::pair<std::string, uint16_t>> endpoints;
  };
  // Spaces around entries and ports are trimmed. The second list shows a bare "::1" keeping the
  // default port. The third shows that a bad port, a zero port, a too big port, an unclosed
  // bracket and empty entries are dropped while "ok" stays.
  const Case cases[] = {
      {"a.example, b.example:8443 ,c", {{"a.example", 443}, {"b.example", 8443}, {"c", 443}}},
      {"127.0.0.1:1,[::1]:2,[::1],::1", {{"127.0.0.1", 1}, {"::1", 2}, {"::1", 443}, {"::1", 443}}},
      {"bad:port,zero:0,big:70000,,[open,ok", {{"ok", 443}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, uint16_t>> parsed;
    for (const auto& endpoint : parseEndpoints(c.list, 443)) parsed.emplace_back(endpoint.host, endpoint.port);
    EXPECT_EQ(parsed, c.endpoints) << c.list;
  }
}

}  // namespace

/*
 * Tests that uploadHeaders turns a JSON array of "Name: value" texts into a raw header list, and
 * that applyHeaders puts that list on a QNetworkRequest. Service headers come first, in the order
 * the cases show, with their values byte for byte. The fixed headers always follow them. Each
 * parameter case gives only its leading headers, and the test appends fixedHeaders() to build the
 * full expectation.
 */
#include "uploadheaders.h"

#include <QJsonArray>
#include <QNetworkRequest>

#include <gtest/gtest.h>

namespace {

const QByteArray kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3 (.NET CLR 3.5.30729)";

// The headers every list ends with, in this order. The case fixedHeadersReplaceTheService expects
// a service text naming one of them, in any letter case, to be dropped.
RawHeaderList fixedHeaders() {
  return {{"User-Agent", kUserAgent},
          {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
          {"Accept-Language", "ru,en-us;q=0.7,en;q=0.3"},
          {"Keep-Alive", "600"},
          {"Connection", "keep-alive"}};
}

struct HeaderCase {
  const char* name;
  QJsonArray texts;
  RawHeaderList leading;  // what precedes the fixed headers
};

// Makes gtest print just the case name for a failing case instead of the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class UploadHeaderList : public testing::TestWithParam<HeaderCase> {};

TEST_P(UploadHeaderList, KeepsTheServiceTextsAsSentAndEndsWithTheFixedHeaders) {
  RawHeaderList expected = GetParam().leading + fixedHeaders();
  EXPECT_EQ(uploadHeaders(GetParam().texts), expected);
}

// Traces: "X-Time:12:30:00" splits at the first colon into X-Time and "12:30:00". A blank after
// the colon stays in the value. "x-dup: two" drops the earlier "X-Dup: one" and sits after
// X-Other. Texts with a line break or NUL, with no name, or that are not strings give no header.
INSTANTIATE_TEST_SUITE_P(
    Texts, UploadHeaderList,
    testing::Values(
        HeaderCase{"blankAfterColonKept",
                   {"PUT /bucket/a.zip HTTP/1.1", "Content-Type: application/zip"},
                   {{"Content-Type", " application/zip"}}},
        HeaderCase{"splitAtFirstColonOnly", {"X-Time:12:30:00", "Authorization:OSS id:sig "},
                   {{"X-Time", "12:30:00"}, {"Authorization", "OSS id:sig "}}},
        HeaderCase{"onlyLeadingPutIsARequestLine", {"put-mode: x", "PUTS: y", "X: PUT"},
                   {{"put-mode", " x"}, {"X", " PUT"}}},
        HeaderCase{"laterReplacesEarlierInAnyCase", {"X-Dup: one", "X-Other: o", "x-dup: two"},
                   {{"X-Other", " o"}, {"x-dup", " two"}}},
        HeaderCase{"fixedHeadersReplaceTheService", {"user-agent: mine", "Accept: none", "Host: h"},
                   {{"Host", " h"}}},
        HeaderCase{"textsWithoutNameSkipped", {"no colon here", ": empty name", "", "Ok:1"}, {{"Ok", "1"}}},
        HeaderCase{"lineBreaksNeverReachTheRequest",
                   {"X-A: a\r\nX-Injected: 1", "X-B\n: b", QString("X-C: c") + QChar(0), "X-D: d"},
                   {{"X-D", " d"}}},
        HeaderCase{"nonTextItemsSkipped", {1, true, QJsonArray{"X: 1"}, "Y:2"}, {{"Y", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Six raw headers: the one service header plus the five fixed ones.
TEST(UploadHeaders, AreSetOnTheRequestWithTheirValues) {
  QNetworkRequest request;
  applyHeaders(request, uploadHeaders({"Content-Type: application/zip"}));
  EXPECT_EQ(request.rawHeader("Content-Type"), " application/zip");
  EXPECT_EQ(request.rawHeader("User-Agent"), kUserAgent);
  EXPECT_EQ(request.rawHeaderList().size(), 6);
}

}  // namespace

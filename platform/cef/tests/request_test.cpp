/*
 * Checks the engine's request and response objects, MIME lookups in both directions, file and
 * memory streams, a stream-backed resource handler, and the decision state of a pending
 * resource-manager request. Each test builds its own objects. The stream test writes a temporary
 * file named by process id and removes it itself.
 */
#include "cef/mime.h"
#include "cef/request.h"
#include "cef/resource_handler.h"
#include "cef/resource_manager.h"
#include "cef/response.h"
#include "cef/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

TEST(EngineRequest, HoldsUrlMethodHeadersAndIdentifier) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  EXPECT_EQ(request->GetMethod().ToString(), "GET");
  EXPECT_EQ(request->GetIdentifier(), 0u);
  // The header map keeps duplicates and compares keys by exact case, so "X-A" is counted twice and
  // "x-a" once.
  CefRequest::HeaderMap headers{{"X-A", "1"}, {"X-A", "2"}, {"x-a", "3"}};
  request->Set("http://h/", "POST", headers);
  request->SetIdentifier(42);
  CefRequest::HeaderMap read;
  request->GetHeaderMap(read);
  EXPECT_EQ(read.count("X-A"), 2u);
  EXPECT_EQ(read.count("x-a"), 1u);
  EXPECT_EQ(request->GetURL().ToString(), "http://h/");
  EXPECT_EQ(request->GetMethod().ToString(), "POST");
  EXPECT_EQ(request->GetIdentifier(), 42u);
}

TEST(EngineResponse, FindsHeadersWithoutRegardToCase) {
  CefRefPtr<CefResponse> response = CefResponse::Create();
  EXPECT_EQ(response->GetStatus(), 0);
  response->SetHeaderMap({{"Content-Type", "text/css"}});
  // Unlike the request's map, response header lookup ignores case. A missing header yields an
  // empty string.
  EXPECT_EQ(response->GetHeader("content-type").ToString(), "text/css");
  EXPECT_TRUE(response->GetHeader("Missing").empty());
}

TEST(EngineMime, KnowsTheCommonWebTypes) {
  const struct {
    const char* extension;
    const char* type;
  } cases[] = {
      {"js", "application/javascript"}, {"JS", "application/javascript"}, {"css", "text/css"},
      {"html", "text/html"},            {"png", "image/png"},             {"jpg", "image/jpeg"},
      {"svg", "image/svg+xml"},         {"mp3", "audio/mpeg"},            {"mp4", "video/mp4"},
      {"json", "application/json"},     {"woff", "application/font-woff"}, {"b/file", ""},
      {"", ""},                         {"unknownext", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CefGetMimeType(c.extension).ToString(), c.type) << c.extension;
  }
  // The URL form drops the query before taking the extension, and a path ending in '/' is taken as
  // text/html.
  EXPECT_EQ(CefResourceManager::GetMimeType("http://h/a/b.css?x=1"), "text/css");
  EXPECT_EQ(CefResourceManager::GetMimeType("http://h/a/"), "text/html");
}

TEST(EngineMime, ExtensionsOfATypeAndOfAWildcard) {
  auto extensionsOf = [](const std::string& type) {
    std::vector<CefString> found;
    CefGetExtensionsForMimeType(type, found);
    std::string joined;
    // Joins the found extensions with commas, in the order they are returned.
    for (const auto& extension : found) joined += (joined.empty() ? "" : ",") + extension.ToString();
    return joined;
  };
  const struct {
    const char* type;
    const char* extensions;
  } cases[] = {
      {"image/jpeg", "jpeg,jpg,jfif,pjpeg,pjp"},
      {"IMAGE/PNG", "png"},
      {"text/html", "html,htm,shtml,shtm,ehtml"},
      {"audio/*", "mp3,flac,ogg,oga,opus,wav,m4a"},
      {"text/*", "css,html,htm,shtml,shtm,xml,ics,ehtml,txt,text,sh,xsl,xbl,xslt"},
      {"application/x-unknown", ""},
      {"*", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extensionsOf(c.type), c.extensions) << c.type;
}

TEST(EngineStreams, WriteAFileAndReadItBackOrFromMemory) {
  const std::string path = testing::TempDir() + "/cef_stream_" + std::to_string(getpid());
  {
    CefRefPtr<CefStreamWriter> writer = CefStreamWriter::CreateForFile(path);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Write("hello", 1, 5), 5u);
  }
  CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(path);
  ASSERT_TRUE(reader);
  char buffer[16] = {};
  // The request is for up to 16 bytes of size 1, but only the 5 written come back, and end of file
  // is then reported.
  EXPECT_EQ(reader->Read(buffer, 1, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_TRUE(reader->Eof());
  std::remove(path.c_str());
  // Once the file is removed, opening it for reading yields no reader, and so does writing into a
  // folder that does not exist.
  EXPECT_FALSE(CefStreamReader::CreateForFile(path));
  EXPECT_FALSE(CefStreamWriter::CreateForFile(testing::TempDir() + "/no/such/folder/x"));

  std::string bytes = "abc";
  CefRefPtr<CefStreamReader> memory = CefStreamReader::CreateForData(&bytes[0], bytes.size());
  bytes = "xyz";  // the reader took its own copy
  CefRefPtr<CefStreamResourceHandler> handler = new CefStreamResourceHandler("text/plain", memory);
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64 length = 0;
  CefString redirect;
  // The handler reports status 200 and the MIME type given to its constructor.
  handler->GetResponseHeaders(response, length, redirect);
  EXPECT_EQ(response->GetStatus(), 200);
  EXPECT_EQ(response->GetMimeType().ToString(), "text/plain");
  int read = 0;
  ASSERT_TRUE(handler->ReadResponse(buffer, sizeof buffer, read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "abc");
  // A second read after all data has been returned reports false, which marks the end of the
  // response.
  EXPECT_FALSE(handler->ReadResponse(buffer, sizeof buffer, read, nullptr));
  // Null data with a nonzero size is refused, and no reader is made.
  EXPECT_FALSE(CefStreamReader::CreateForData(nullptr, 3));
}

TEST(EngineResourceRequest, TakesTheFirstDecisionOnly) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL("http://h/a.js");
  scoped_refptr<CefResourceManager::Request> pending = new CefResourceManager::Request(request, nullptr, nullptr);
  EXPECT_EQ(pending->url(), "http://h/a.js");
  EXPECT_EQ(pending->decision(), CefResourceManager::Request::Decision::kPending);
  // Stop decides first, so the later Continue is ignored and the decision stays kStopped.
  pending->Stop();
  pending->Continue(nullptr);
  EXPECT_EQ(pending->decision(), CefResourceManager::Request::Decision::kStopped);
}

}  // namespace

/*
 * Serves a response from an optional stream with a fixed status, status text, MIME type and
 * headers. ProcessRequest continues at once. GetResponseHeaders copies the stored values into the
 * response. ReadResponse then fills each buffer synchronously from the stream until it runs dry.
 */
#include "cef/resource_handler.h"

#include <utility>

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mimeType, CefRefPtr<CefStreamReader> stream)
    : statusCode_(200), statusText_("OK"), mimeType_(mimeType), stream_(std::move(stream)) {}

CefStreamResourceHandler::CefStreamResourceHandler(int statusCode, const CefString& statusText,
                                                   const CefString& mimeType, CefResponse::HeaderMap headerMap,
                                                   CefRefPtr<CefStreamReader> stream)
    : statusCode_(statusCode),
      statusText_(statusText),
      mimeType_(mimeType),
      headerMap_(std::move(headerMap)),
      stream_(std::move(stream)) {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) {
  if (callback) callback->Continue();
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64& responseLength,
                                                  CefString&) {
  response->SetStatus(statusCode_);
  response->SetStatusText(statusText_);
  response->SetMimeType(mimeType_);
  // An empty header map leaves whatever headers the response already had.
  if (!headerMap_.empty()) response->SetHeaderMap(headerMap_);
  // A length of -1 means unknown, so the body is read until ReadResponse returns false; with no
  // stream the body is empty.
  responseLength = stream_ ? -1 : 0;
}

bool CefStreamResourceHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                                            CefRefPtr<CefCallback>) {
  bytesRead = 0;
  if (!stream_ || bytesToRead <= 0) return false;
  auto* out = static_cast<char*>(dataOut);
  // Loops because Read may return fewer bytes than asked and stops at the first zero read. For
  // example, with 100 asked and the stream giving 60 and then 0, this call returns true with 60,
  // and the next call returns false, which ends the body.
  while (bytesRead < bytesToRead) {
    const size_t got = stream_->Read(out + bytesRead, 1, static_cast<size_t>(bytesToRead - bytesRead));
    if (got == 0) break;
    bytesRead += static_cast<int>(got);
  }
  return bytesRead > 0;
}

#pragma once

#include "cef/refcount.h"
#include "cef/request_handler.h"
#include "cef/stream.h"

#include <mutex>

// Hands a response body to the page unchanged and copies every byte into a file writer: the request's
// own copy of the cache file, beside it until the request ends. The request layer filters on its
// connection's thread while the end of the load (or a view that goes) takes the writer away on another,
// so the writer changes hands only between two writes.
class XSaveResponseFilter : public CefResponseFilter {
 public:
  XSaveResponseFilter() = default;

  // Null closes the stored writer (when it holds the last reference) and passes later pieces unsaved. The
  // replaced writer is flushed first; a flush that fails marks the copy incomplete. Waits for a write in
  // progress.
  void SetWriter(CefRefPtr<CefStreamWriter> writer);
  // A write took nothing or the flush failed (a full disk, a write error): the copy is incomplete and must
  // not be kept.
  bool WriteFailed() const;

  bool InitFilter() override { return true; }
  cef_response_filter_status_t Filter(void* data_in, size_t data_in_size, size_t& data_in_read, void* data_out,
                                      size_t data_out_size, size_t& data_out_written) override;

 private:
  ~XSaveResponseFilter() override;

  mutable std::mutex writerMutex;
  CefRefPtr<CefStreamWriter> writer;
  bool writeFailed = false;

  IMPLEMENT_REFCOUNTING(XSaveResponseFilter);
};

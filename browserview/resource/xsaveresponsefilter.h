#pragma once

#include "cef/refcount.h"
#include "cef/request_handler.h"
#include "cef/stream.h"

#include <atomic>

// Hands a response body to the page unchanged and copies every byte into a file writer: the cache file
// being saved under its ".tmp" name. Runs on the IO thread.
class XSaveResponseFilter : public CefResponseFilter {
 public:
  XSaveResponseFilter() = default;

  // Null closes the stored writer (when it holds the last reference) and passes later pieces unsaved. The
  // replaced writer is flushed first; a flush that fails marks the copy incomplete.
  void SetWriter(CefRefPtr<CefStreamWriter> writer);
  // A write took nothing or the flush failed (a full disk, a write error): the copy is incomplete and must
  // not be kept.
  bool WriteFailed() const { return writeFailed; }

  bool InitFilter() override { return true; }
  cef_response_filter_status_t Filter(void* data_in, size_t data_in_size, size_t& data_in_read, void* data_out,
                                      size_t data_out_size, size_t& data_out_written) override;

 private:
  ~XSaveResponseFilter() override;

  CefRefPtr<CefStreamWriter> writer;
  bool writeFailed = false;

  IMPLEMENT_REFCOUNTING(XSaveResponseFilter);
};

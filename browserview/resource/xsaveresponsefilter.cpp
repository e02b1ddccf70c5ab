#include "resource/xsaveresponsefilter.h"

#include <algorithm>
#include <cstring>
#include <utility>

XSaveResponseFilter::~XSaveResponseFilter() { writer = nullptr; }

void XSaveResponseFilter::SetWriter(CefRefPtr<CefStreamWriter> newWriter) {
  CefRefPtr<CefStreamWriter> previous;
  {
    std::lock_guard<std::mutex> lock(writerMutex);
    previous = std::move(writer);
    // What the writer still holds goes to the file now: a full disk shows here, before the file is kept.
    if (previous && previous->Flush() != 0) writeFailed = true;
    writer = std::move(newWriter);
  }
  previous = nullptr;
}

bool XSaveResponseFilter::WriteFailed() const {
  std::lock_guard<std::mutex> lock(writerMutex);
  return writeFailed;
}

cef_response_filter_status_t XSaveResponseFilter::Filter(void* data_in, size_t data_in_size, size_t& data_in_read,
                                                         void* data_out, size_t data_out_size,
                                                         size_t& data_out_written) {
  const size_t n = std::min(data_in_size, data_out_size);
  data_in_read = n;
  data_out_written = n;
  if (n == 0) return RESPONSE_FILTER_DONE;
  std::memcpy(data_out, data_in, n);
  std::lock_guard<std::mutex> lock(writerMutex);
  if (!writer) return RESPONSE_FILTER_DONE;
  const char* bytes = static_cast<const char*>(data_out);
  size_t written = 0;
  while (written < n) {
    const size_t step = writer->Write(bytes + written, 1, n - written);
    if (step == 0) {
      // A writer that takes nothing would be asked forever: the copy stops here and is marked incomplete.
      writeFailed = true;
      writer = nullptr;
      break;
    }
    written += step;
  }
  return RESPONSE_FILTER_DONE;
}

// The save-response filter's copy and the certificate-error report of the client handler.
#include "browser/client_handler.h"
#include "resource/xsaveresponsefilter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes at most `step` bytes per call (0: none at all, a full disk).
class StepWriter : public CefStreamWriter {
 public:
  explicit StepWriter(size_t step) : step_(step) {}
  size_t Write(const void* ptr, size_t size, size_t n) override {
    const size_t take = std::min(step_, size * n);
    calls.push_back(std::string(static_cast<const char*>(ptr), take));
    return take;
  }
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return 0; }
  int Flush() override { return 0; }
  bool MayBlock() override { return false; }
  std::vector<std::string> calls;

 private:
  size_t step_;
  IMPLEMENT_REFCOUNTING(StepWriter);
};

TEST(SaveResponseFilter, PassesTheBodyUnchangedAndCopiesEveryByteOnce) {
  CefRefPtr<XSaveResponseFilter> filter = new XSaveResponseFilter();
  CefRefPtr<StepWriter> writer = new StepWriter(3);
  filter->SetWriter(writer.get());
  EXPECT_TRUE(filter->InitFilter());
  char in[] = "0123456789";
  char out[16] = {};
  size_t read = 0, written = 0;
  EXPECT_EQ(filter->Filter(in, 10, read, out, sizeof out, written), RESPONSE_FILTER_DONE);
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(std::string(out, written), "0123456789");
  EXPECT_EQ(writer->calls, (std::vector<std::string>{"012", "345", "678", "9"}));

  // A smaller output takes only what fits; the end of the body writes nothing.
  EXPECT_EQ(filter->Filter(in, 10, read, out, 4, written), RESPONSE_FILTER_DONE);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(written, 4u);
  writer->calls.clear();
  EXPECT_EQ(filter->Filter(nullptr, 0, read, out, sizeof out, written), RESPONSE_FILTER_DONE);
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(writer->calls.empty());

  // Without a writer the body passes through unsaved.
  filter->SetWriter(nullptr);
  EXPECT_EQ(filter->Filter(in, 10, read, out, sizeof out, written), RESPONSE_FILTER_DONE);
  EXPECT_EQ(std::string(out, written), "0123456789");
  EXPECT_TRUE(writer->calls.empty());
  EXPECT_FALSE(filter->WriteFailed());
}

TEST(SaveResponseFilter, AWriterThatTakesNothingEndsTheCopyAsIncomplete) {
  CefRefPtr<XSaveResponseFilter> filter = new XSaveResponseFilter();
  CefRefPtr<StepWriter> writer = new StepWriter(0);
  filter->SetWriter(writer.get());
  char in[] = "abc";
  char out[8] = {};
  size_t read = 0, written = 0;
  EXPECT_EQ(filter->Filter(in, 3, read, out, sizeof out, written), RESPONSE_FILTER_DONE);
  EXPECT_EQ(std::string(out, written), "abc");
  EXPECT_EQ(writer->calls.size(), 1u);
  EXPECT_TRUE(filter->WriteFailed());
  filter->Filter(in, 3, read, out, sizeof out, written);
  EXPECT_EQ(writer->calls.size(), 1u) << "never asked again";
}

TEST(SaveResponseFilter, AFileWhoseLastBytesCannotBeWrittenAtTheCloseIsIncomplete) {
  // /dev/full takes every write into the file's buffer and refuses it when the buffer goes out: a full disk
  // at the close.
  CefRefPtr<XSaveResponseFilter> filter = new XSaveResponseFilter();
  CefRefPtr<CefStreamWriter> file = CefStreamWriter::CreateForFile("/dev/full");
  ASSERT_TRUE(file);
  filter->SetWriter(file);
  file = nullptr;
  char in[] = "a small body";
  char out[16] = {};
  size_t read = 0, written = 0;
  EXPECT_EQ(filter->Filter(in, 12, read, out, sizeof out, written), RESPONSE_FILTER_DONE);
  EXPECT_EQ(std::string(out, written), "a small body");
  EXPECT_FALSE(filter->WriteFailed());
  filter->SetWriter(nullptr);
  EXPECT_TRUE(filter->WriteFailed());
}

// What a writer whose writes wait at a gate went through; outlives the writer.
struct GatedWrites {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;   // a write is waiting at the gate
  bool gateOpen = false;
  bool ended = false;     // the writer was deleted (its file closed)
  bool handedOver = false;
  std::string bytes;

  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, condition);
  }
  void set(bool GatedWrites::*flag) {
    std::lock_guard<std::mutex> lock(mutex);
    this->*flag = true;
    changed.notify_all();
  }
};

class GatedWriter : public CefStreamWriter {
 public:
  explicit GatedWriter(GatedWrites& state) : state_(state) {}
  size_t Write(const void* ptr, size_t size, size_t n) override {
    state_.set(&GatedWrites::entered);
    state_.waitFor([this] { return state_.gateOpen; }, std::chrono::seconds(30));
    // The writer's own state after the wait: it must still exist.
    written_ += size * n;
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.bytes.append(static_cast<const char*>(ptr), size * n);
    return n;
  }
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return static_cast<int64_t>(written_); }
  int Flush() override { return 0; }
  bool MayBlock() override { return true; }

 private:
  ~GatedWriter() override { state_.set(&GatedWrites::ended); }
  GatedWrites& state_;
  size_t written_ = 0;
  IMPLEMENT_REFCOUNTING(GatedWriter);
};

// The body passes the filter on the proxy's connection thread while the end of a load (or a view that
// goes) takes the writer away on another: the writer is handed over only between two writes, never
// closed under one.
TEST(SaveResponseFilter, TheWriterIsTakenAwayOnlyBetweenWrites) {
  GatedWrites state;
  CefRefPtr<XSaveResponseFilter> filter = new XSaveResponseFilter();
  filter->SetWriter(new GatedWriter(state));
  char in[] = "piece";
  char out[8] = {};
  std::thread filtering([&] {
    size_t read = 0, written = 0;
    filter->Filter(in, 5, read, out, sizeof out, written);
  });
  ASSERT_TRUE(state.waitFor([&] { return state.entered; }, std::chrono::seconds(30)));
  std::thread handing([&] {
    filter->SetWriter(nullptr);
    state.set(&GatedWrites::handedOver);
  });
  // Nothing may come while the write waits: a bounded look, since what is checked is that nothing happens.
  EXPECT_FALSE(state.waitFor([&] { return state.handedOver || state.ended; }, std::chrono::milliseconds(300)))
      << "the writer was taken away (and closed) in the middle of a write";
  state.set(&GatedWrites::gateOpen);
  filtering.join();
  handing.join();
  EXPECT_TRUE(state.ended);
  EXPECT_EQ(state.bytes, "piece");
  EXPECT_FALSE(filter->WriteFailed());
}

class Principal : public CefX509CertPrincipal {
 public:
  explicit Principal(std::string name) : name_(std::move(name)) {}
  CefString GetDisplayName() override { return name_; }

 private:
  std::string name_;
  IMPLEMENT_REFCOUNTING(Principal);
};

CefRefPtr<CefBinaryValue> bytes(const std::string& text) { return CefBinaryValue::Create(text.data(), text.size()); }

class Certificate : public CefX509Certificate {
 public:
  CefRefPtr<CefX509CertPrincipal> GetSubject() override { return new Principal("leaf.test"); }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override { return nullptr; }
  CefRefPtr<CefBinaryValue> GetSerialNumber() override { return bytes("\x01\x02"); }
  CefTime GetValidStart() override {
    CefTime time;
    time.year = 2018, time.month = 9, time.day_of_month = 5, time.hour = 7, time.minute = 3, time.second = 9;
    return time;
  }
  CefTime GetValidExpiry() override { return CefTime(); }
  CefRefPtr<CefBinaryValue> GetDEREncoded() override { return bytes("der"); }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() override { return bytes("pem"); }
  size_t GetIssuerChainSize() override { return 0; }
  void GetDEREncodedIssuerChain(IssuerChainBinaryList&) override {}
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList&) override {}
  IMPLEMENT_REFCOUNTING(Certificate);
};

class SslInfo : public CefSSLInfo {
 public:
  cef_cert_status_t GetCertStatus() override { return static_cast<cef_cert_status_t>(0x5); }
  CefRefPtr<CefX509Certificate> GetX509Certificate() override { return new Certificate(); }
  IMPLEMENT_REFCOUNTING(SslInfo);
};

TEST(CertificateReport, CellsAndTable) {
  EXPECT_EQ(client::CertStatusText(0), "&nbsp;");
  EXPECT_EQ(client::CertStatusText(0x5), "CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/>");
  EXPECT_EQ(client::CertStatusText(0x8 | 0x200 | 0x1000 | 0x40000 | 0x200000), "&nbsp;");
  EXPECT_EQ(client::Base64CellText(nullptr), "&nbsp;");
  EXPECT_EQ(client::Base64CellText(bytes("der")), "ZGVy");
  CefTime time;
  EXPECT_EQ(client::CertTimeText(time), "Unspecified");
  time.year = 2018, time.month = 13, time.day_of_month = 5, time.hour = 7, time.minute = 3, time.second = 9;
  EXPECT_EQ(client::CertTimeText(time), "Invalid 5, 2018 07:03:09");

  EXPECT_EQ(client::CertificateReportText(new SslInfo()),
            "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>"
            "<tr><td>Subject</td><td>leaf.test</td></tr><tr><td>Issuer</td><td>&nbsp;</td></tr>"
            "<tr><td>Serial #*</td><td>AQI=</td></tr><tr><td>Status</td><td>CERT_STATUS_COMMON_NAME_INVALID<br/>"
            "CERT_STATUS_AUTHORITY_INVALID<br/></td></tr><tr><td>Valid Start</td><td>September 5, 2018 07:03:09</td></tr>"
            "<tr><td>Valid Expiry</td><td>Unspecified</td></tr>"
            "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">ZGVy</td></tr>"
            "<tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">cGVt</td></tr>"
            "</table> * Displayed value is base64 encoded.");
  // No certificate at all still gives a whole table.
  EXPECT_NE(client::CertificateReportText(nullptr).find("<tr><td>Subject</td><td>&nbsp;</td></tr>"), std::string::npos);
}

}  // namespace

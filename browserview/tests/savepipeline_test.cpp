// Saving a response into the cache, driven through the resource manager's hooks as the request layer
// calls them: every request writes a copy of its own, only a request's own end decides about its copy,
// a copy is kept only whole, and a copy that is not kept leaves nothing behind.
#include "requestfixtures.h"
#include "resource/xresourcemanager.h"
#include "resource/xresourceprovider.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace requesttest;

const char kSavedUrl[] = "https://h/course/app.js";

std::string savedBody(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return body;
}

// One view's resource manager with a provider that saves what it cannot serve into the folder.
class SavingView {
 public:
  explicit SavingView(const std::string& folder)
      : manager_(std::make_unique<XResourceManager>()),
        provider_(std::make_unique<XCefResourceProvider>(
            parseObject(R"({"type":"File","save":true,"path":")" + folder + R"("})"), manager_.get())) {}

  // One request of this view for the saved URL, registered for saving as the provider does for a
  // missing file.
  class Load {
   public:
    Load(SavingView& view, uint64 identifier) : view_(view), request_(makeRequest(kSavedUrl, {}, identifier)) {
      view_.manager_->RegisterSave(identifier, view_.provider_.get());
    }
    // The answer's head arrived: the filter the request layer gets, or none.
    bool answered(int status = 200) {
      response_ = CefResponse::Create();
      response_->SetStatus(status);
      filter_ = view_.manager_->GetResourceResponseFilter(browser(), frame(), request_, response_);
      return filter_ != nullptr;
    }
    // A piece of the body passes the filter on its way to the page.
    void pass(const std::string& piece) {
      ASSERT_TRUE(filter_);
      std::string out(piece.size(), '\0');
      size_t offset = 0;
      while (offset < piece.size()) {
        size_t read = 0;
        size_t written = 0;
        filter_->Filter(const_cast<char*>(piece.data()) + offset, piece.size() - offset, read, &out[0], out.size(),
                        written);
        ASSERT_GT(read, 0u);
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written),
                               piece.begin() + static_cast<std::ptrdiff_t>(offset)));
        offset += read;
      }
    }
    void end(cef_urlrequest_status_t status) {
      view_.manager_->OnResourceLoadComplete(browser(), frame(), request_, response_, status, 0);
      filter_ = nullptr;
    }

   private:
    CefRefPtr<CefFrame> frame() { return frame_; }
    CefRefPtr<CefBrowser> browser() { return browser_; }

    SavingView& view_;
    CefRefPtr<CefRequest> request_;
    CefRefPtr<CefFrame> frame_ = new FakeFrame(10, "", "https://h/course/index.html", true);
    CefRefPtr<CefBrowser> browser_ = new FakeBrowser(3, frame_);
    CefRefPtr<CefResponse> response_;
    CefRefPtr<CefResponseFilter> filter_;
  };

  // The view goes (its browser closed) with whatever it still saves.
  void close() { manager_.reset(); }

 private:
  std::unique_ptr<XResourceManager> manager_;
  std::unique_ptr<XCefResourceProvider> provider_;
};

class SavePipeline : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "/savepipeline_" + std::to_string(getpid()) + "_" + std::to_string(++run_) + "/";
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(platform::makeDirectories(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string cached() const {
    std::ifstream in(folder_ + "app.js", std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool isCached() const { return std::filesystem::exists(folder_ + "app.js"); }
  // Every file in the folder other than the cached one: copies on their way, or left behind.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().filename() != "app.js") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static inline int run_ = 0;
  std::string folder_;
};

// Another request for the same file that ends, in whatever way, neither ends nor deletes the copy a
// request still writes; that copy becomes the cached file when its own request ends whole.
TEST_F(SavePipeline, AnotherRequestsEndLeavesARunningSaveAlone) {
  const struct {
    const char* what;
    bool answered;  // the other request got its head (and was refused a second copy in this view)
    cef_urlrequest_status_t status;
  } cases[] = {
      {"failed before its answer", false, UR_FAILED},
      {"cancelled before its answer", false, UR_CANCELED},
      {"answered while the first saves", true, UR_SUCCESS},
  };
  const std::string body = savedBody(300000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder_ + "app.js");
    SavingView view(folder_);
    SavingView::Load first(view, 1);
    SavingView::Load second(view, 2);
    ASSERT_TRUE(first.answered());
    first.pass(body.substr(0, 100000));
    if (c.answered) {
      EXPECT_FALSE(second.answered()) << "one copy per file in a view";
    }
    second.end(c.status);
    first.pass(body.substr(100000));
    first.end(UR_SUCCESS);
    EXPECT_TRUE(cached() == body) << cached().size();
    EXPECT_EQ(others(), std::vector<std::string>());
  }
}

// Two views (each with its manager, sharing the cache folder) save one address at once: each writes a
// copy of its own, so the one that ends first keeps a whole file, and the later one replaces it whole.
TEST_F(SavePipeline, TwoViewsSavingOneFileEachWriteTheirOwnCopy) {
  const std::string body = savedBody(200000);
  SavingView one(folder_);
  SavingView two(folder_);
  SavingView::Load first(one, 1);
  SavingView::Load second(two, 1);
  ASSERT_TRUE(first.answered());
  first.pass(body.substr(0, 150000));
  ASSERT_TRUE(second.answered());
  second.pass(body.substr(0, 50000));
  EXPECT_EQ(others().size(), 2u) << "a copy per view";
  first.pass(body.substr(150000));
  first.end(UR_SUCCESS);
  const std::string kept = cached();
  EXPECT_TRUE(kept == body) << kept.size() << " bytes, " << std::count(kept.begin(), kept.end(), '\0')
                            << " of them NUL";
  second.pass(body.substr(50000));
  second.end(UR_SUCCESS);
  EXPECT_TRUE(cached() == body) << cached().size();
  EXPECT_EQ(others(), std::vector<std::string>());
}

// A copy that is not kept (the load failed or was cut, the answer was no 200 or empty, the view closed
// while it saved) is deleted; the file cached before stays as it was.
TEST_F(SavePipeline, ACopyThatIsNotKeptLeavesNothingAndTheCachedFileStays) {
  const struct {
    const char* what;
    int status;
    bool body;
    cef_urlrequest_status_t end;  // UR_UNKNOWN: the view closes before the load ends
  } cases[] = {
      {"failed load", 200, true, UR_FAILED},
      {"cancelled load", 200, true, UR_CANCELED},
      {"not found", 404, true, UR_SUCCESS},
      {"empty answer", 200, false, UR_SUCCESS},
      {"view closed while saving", 200, true, UR_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ + "app.js") << "cached before";
    SavingView view(folder_);
    SavingView::Load load(view, 1);
    ASSERT_TRUE(load.answered(c.status));
    if (c.body) load.pass(savedBody(90000));
    if (c.end == UR_UNKNOWN) {
      view.close();
    } else {
      load.end(c.end);
    }
    EXPECT_EQ(cached(), "cached before");
    EXPECT_EQ(others(), std::vector<std::string>());
  }
}

}  // namespace

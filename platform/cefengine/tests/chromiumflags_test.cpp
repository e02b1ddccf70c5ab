#include "cefengine/chromiumflags.h"

#include <gtest/gtest.h>

namespace {

using cefstandin::EngineSwitchArguments;
using cefstandin::JoinEngineArguments;
using cefstandin::SplitEngineArguments;

TEST(EngineSwitches, UnsafeAndRequestLayerSwitchesNeverReachTheEngine) {
  struct Case {
    const char* key;
    bool unsafe;
    bool requestLayer;
  };
  const Case cases[] = {
      {"remote-debugging-port", true, false},
      {"--remote-debugging-port", true, false},
      {"no-sandbox", true, false},
      {"--no-sandbox", true, false},
      {"disable-web-security", true, false},
      {"ignore-certificate-errors", true, false},
      {"proxy-server", false, true},
      {"no-proxy-server", false, true},
      {"proxy-bypass-list", false, true},
      {"ignore-certificate-errors-spki-list", false, true},
      {"disable-gpu", false, false},
      {"user-agent", false, false},
      {"remote-debugging", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(cefstandin::IsUnsafeEngineSwitch(c.key), c.unsafe);
    EXPECT_EQ(cefstandin::IsRequestLayerSwitch(c.key), c.requestLayer);
  }

  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"host", "--type=zygote", "--no-sandbox", "--remote-debugging-port=9222",
                        "--proxy-server=127.0.0.1:1", "--disable-gpu", "--lang=zh-CN"};
  line->InitFromArgv(7, argv);
  line->AppendSwitch("--disable-web-security");
  line->AppendSwitchWithValue("ignore-certificate-errors", "");
  EXPECT_EQ(EngineSwitchArguments(*line), (std::vector<std::string>{"--disable-gpu", "--lang=zh-CN"}));
}

TEST(EngineSwitches, ValuesWithBlanksSurviveTheEnvironment) {
  const std::vector<std::string> arguments = {"--flag", "--user-agent=Mozilla/5.0 (X11; Linux) Lum/1.0",
                                              "--log-file=/tmp/a b/engine.log", "--lang=zh-CN", "--empty="};
  const std::string text = JoinEngineArguments(arguments);
  EXPECT_EQ(text,
            "--flag --user-agent=\"Mozilla/5.0 (X11; Linux) Lum/1.0\" --log-file=\"/tmp/a b/engine.log\" --lang=zh-CN "
            "--empty=");
  EXPECT_EQ(SplitEngineArguments(text), arguments);
  EXPECT_EQ(SplitEngineArguments("  --a   --b=\"x  y\"  "), (std::vector<std::string>{"--a", "--b=x  y"}));
  EXPECT_TRUE(SplitEngineArguments("").empty());
}

}  // namespace

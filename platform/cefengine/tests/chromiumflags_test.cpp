/*
 * Checks the switch filters and argument encoding of chromiumflags. It tests which switch names
 * count as unsafe or as belonging to the request layer, and which name/value pairs may pass to the
 * engine. It also checks that JoinEngineArguments and SplitEngineArguments return arguments with
 * blanks and quotes intact. Each case table runs under SCOPED_TRACE, so a failure names its case.
 */
#include "cefengine/chromiumflags.h"

#include <gtest/gtest.h>

namespace {

using cefstandin::EngineSwitchArguments;
using cefstandin::JoinEngineArguments;
using cefstandin::SplitEngineArguments;

// "--no-sandbox", "-single-process" and "Remote-Debugging-Port" count as unsafe, while
// "remote-debugging" does not. So dashes and case are ignored, and the whole name must match, not
// a prefix.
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
      {"remote-debugging-pipe", true, false},
      {"remote-debugging-address", true, false},
      {"Remote-Debugging-Port", true, false},
      {"single-process", true, false},
      {"-single-process", true, false},
      {"in-process-gpu", true, false},
      {"disable-setuid-sandbox", true, false},
      {"no-zygote", true, false},
      {"renderer-cmd-prefix", true, false},
      {"disable-site-isolation-trials", true, false},
      {"allow-running-insecure-content", true, false},
      {"allow-insecure-localhost", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(cefstandin::IsUnsafeEngineSwitch(c.key), c.unsafe);
    EXPECT_EQ(cefstandin::IsRequestLayerSwitch(c.key), c.requestLayer);
  }

  // EngineSwitchArguments drops the program name, "--type", the unsafe switches and the
  // request-layer switch. Only disable-gpu and lang remain, in their original order.
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"host", "--type=zygote", "--no-sandbox", "--remote-debugging-port=9222",
                        "--proxy-server=127.0.0.1:1", "--disable-gpu", "--lang=zh-CN"};
  line->InitFromArgv(7, argv);
  line->AppendSwitch("--disable-web-security");
  // A switch appended with an empty value is filtered the same as one without a value.
  line->AppendSwitchWithValue("ignore-certificate-errors", "");
  EXPECT_EQ(EngineSwitchArguments(*line), (std::vector<std::string>{"--disable-gpu", "--lang=zh-CN"}));
}

// A key fails when it is empty or only dashes, or holds a blank, '=', a quote or a tab. "type" is
// refused in any case. disable-features is refused when it names a site-isolation feature, with or
// without a blank after the comma.
TEST(EngineSwitches, OnlySwitchNamesWithValuesThatStayOneArgumentPass) {
  struct Case {
    const char* key;
    const char* value;
    bool passes;
  };
  const Case cases[] = {
      {"disable-gpu", "", true},
      {"--lang", "zh-CN", true},
      {"js-flags", "--stack-size=900 --expose-gc", true},
      {"x --remote-debugging-port", "9229", false},
      {"y --single-process", "", false},
      {"a=b", "", false},
      {"", "", false},
      {"--", "", false},
      {"key\"", "", false},
      {"tab\tkey", "", false},
      {"js-flags", "a\" --disable-web-security \"", false},
      {"type", "renderer", false},
      {"Type", "renderer", false},
      {"disable-features", "IsolateOrigins,site-per-process", false},
      {"disable-features", "Translate, SitePerProcess", false},
      {"disable-features", "Translate,MediaRouter", true},
      {"enable-features", "IsolateOrigins", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    EXPECT_EQ(cefstandin::IsPassableEngineSwitch(c.key, c.value), c.passes);
  }
  // "--b=1 --no-sandbox" survives whole, as key "b" with value "1 --no-sandbox", while the three
  // others are dropped.
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"host", "--x --remote-debugging-port=9229", "--y --single-process",
                        "--js-flags=a\" --disable-web-security \"", "--b=1 --no-sandbox"};
  line->InitFromArgv(5, argv);
  const std::vector<std::string> arguments = EngineSwitchArguments(*line);
  EXPECT_EQ(arguments, (std::vector<std::string>{"--b=1 --no-sandbox"}));
  // Join then Split must give back that one argument, so "--no-sandbox" inside its value never
  // becomes a switch of its own.
  EXPECT_EQ(SplitEngineArguments(JoinEngineArguments(arguments)), arguments);
}

// Only a value that holds a blank is quoted, and only after '='. "--empty=" stays as it is.
TEST(EngineSwitches, ValuesWithBlanksSurviveTheEnvironment) {
  const std::vector<std::string> arguments = {"--flag", "--user-agent=Mozilla/5.0 (X11; Linux) Lum/1.0",
                                              "--log-file=/tmp/a b/engine.log", "--lang=zh-CN", "--empty="};
  const std::string text = JoinEngineArguments(arguments);
  EXPECT_EQ(text,
            "--flag --user-agent=\"Mozilla/5.0 (X11; Linux) Lum/1.0\" --log-file=\"/tmp/a b/engine.log\" --lang=zh-CN "
            "--empty=");
  EXPECT_EQ(SplitEngineArguments(text), arguments);
  // Outside quotes a run of blanks is one separator. Inside quotes the blanks are kept and the
  // quotes are dropped: "--b=\"x  y\"" gives "--b=x  y".
  EXPECT_EQ(SplitEngineArguments("  --a   --b=\"x  y\"  "), (std::vector<std::string>{"--a", "--b=x  y"}));
  // Empty text gives no arguments.
  EXPECT_TRUE(SplitEngineArguments("").empty());
}

}  // namespace

/*
 * Tests the process-wide widgetkit object and its helpers. It checks the resource names built from
 * skin, prefix, suffix and image multiple, and the screen-scaling arithmetic of XScreenScale. It
 * also checks the style sheet that the first instance() call puts on the application, the pictures
 * bundled as Qt resources, the JSON string helpers and ProxyStyle. The Settings fixture resets
 * every setting before and after each test, because all tests share one instance. Scaling tests
 * give XScreenScale fixed screen and available rectangles and compare widgetkit's static helpers
 * with XScreenScale::primary(). Pixel checks render through pixels::grab and compare colours with
 * pixels::near.
 */
#include "pixels.h"
#include "widgetkit/proxystyle.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xscreenscale.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// The singleton is process-wide; every test starts from the defaults and leaves them behind.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Empty strings, multiple 1 and the scale switch off are the state the default-settings test
  // expects; restoring it in both SetUp and TearDown makes test order irrelevant.
  static void reset() {
    widgetkit* k = widgetkit::instance();
    k->setSkin(QString());
    k->setImageSuffix(QString());
    k->setSearchPrefix(QString());
    k->setImageMultiple(1);
    k->setCtrIsScale(false);
  }
  // The settings the name-building cases assume: prefix resources, skin young, suffix png and the
  // scale switch on, with the multiple given per case.
  static void programsConfiguration(int multiple) {
    widgetkit* k = widgetkit::instance();
    k->setImageMultiple(multiple);
    k->setCtrIsScale(true);
    k->setSearchPrefix("resources");
    k->setSkin("young");
    k->setImageSuffix("png");
  }
};

TEST_F(Settings, ImageNamesWithTheProgramsConfiguration) {
  const QString app = QCoreApplication::applicationDirPath();
  // For generateCustomImageUrl the last argument names the folder and, with the flag on, the
  // density part, which is left out for 1. generateCustomImageUrl2 with the flag off keeps the 3rx
  // folder from its argument at multiple 2 or 1 and adds no density part.
  struct Case {
    int multiple;
    std::function<QString(widgetkit*)> make;
    QString expected;
  } cases[] = {
      {2, [](widgetkit* k) { return k->generateImageUrl("/button_qd", ""); }, "resources:young/button_qd@2x.png"},
      {2, [](widgetkit* k) { return k->generateImageUrl("/button_qd", "hover"); }, "resources:young/button_qd_hover@2x.png"},
      {1, [](widgetkit* k) { return k->generateImageUrl("/button_qd", ""); }, "resources:young/button_qd.png"},
      {3, [](widgetkit* k) { return k->generateImageUrl(":/x", "press"); }, "resources:young:/x_press@3x.png"},
      {2, [](widgetkit* k) { return k->generateCustomImageUrl2("/classHelpWidget/pic_tc", "", true, 1); },
       app + "/resources/2rx/young/classHelpWidget/pic_tc@2x.png"},
      {2, [](widgetkit* k) { return k->generateCustomImageUrl2("/p", "", false, 3); }, app + "/resources/3rx/young/p.png"},
      {1, [](widgetkit* k) { return k->generateCustomImageUrl2("/p", "", false, 3); }, app + "/resources/3rx/young/p.png"},
      {2, [](widgetkit* k) { return k->generateCustomImageUrl("/p", "hover", true, 3); }, app + "/resources/3rx/young/p_hover@3x.png"},
      {2, [](widgetkit* k) { return k->generateCustomImageUrl("/p", "", false, 3); }, app + "/resources/3rx/young/p.png"},
      {2, [](widgetkit* k) { return k->generateCustomImageUrl("/p", "", true, 1); }, app + "/resources/1rx/young/p.png"},
      {2, [](widgetkit* k) { return k->generateFileUrl("messagebox.qss"); }, app + "/resources/2rx/young/messagebox.qss"},
      {2, [](widgetkit* k) { return k->generateGifUrl("/gif/x", "", false, 1); }, app + "/resources/gif/x.png"},
      {2, [](widgetkit* k) { return k->generateGifUrl("/gif/x", "3", true, 2); }, app + "/resources/gif/x_3@2x.png"},
  };
  // Each case re-applies the whole configuration with its own multiple before building the name.
  for (const Case& c : cases) {
    programsConfiguration(c.multiple);
    EXPECT_EQ(c.make(widgetkit::instance()), c.expected);
  }
}

TEST_F(Settings, ImageNamesWithDefaultAndPartialSettings) {
  widgetkit* k = widgetkit::instance();
  // With every setting empty the name passes through unchanged, a non-empty state adds _state, and
  // a null state acts like an empty one.
  EXPECT_EQ(k->generateImageUrl("a", ""), "a");
  EXPECT_EQ(k->generateImageUrl("a", "hover"), "a_hover");
  EXPECT_EQ(k->generateImageUrl("a", QString()), "a");

  k->setCtrIsScale(true);
  k->setImageMultiple(1);
  EXPECT_EQ(k->generateImageUrl("a", ""), "a");  // no density part for 1
  k->setCtrIsScale(false);
  k->setImageMultiple(3);
  EXPECT_EQ(k->generateImageUrl("a", ""), "a");  // nor with the switch off

  // An empty skin adds no folder to file names.
  EXPECT_EQ(k->generateFileUrl("f.qss"), QCoreApplication::applicationDirPath() + "/resources/3rx/f.qss");
  k->setSkin("old");
  EXPECT_EQ(k->generateFileUrl("f.qss"), QCoreApplication::applicationDirPath() + "/resources/3rx/old/f.qss");
}

TEST(ScreenScale, DesignArithmeticOfTheExamples) {
  // Widths scale by 1920/1366 and heights by the available 1040 over 728: 204 × 1040 / 728 =
  // 291.428571. ratioScale scales each side that way, truncating 200 to 281 and 100 to 142, and
  // then fits 200×100 into that box keeping its shape.
  const XScreenScale hd(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
  EXPECT_DOUBLE_EQ(hd.widthByScreen(334), 469.0);  // the fraction of 469.46 is lost
  EXPECT_NEAR(hd.heightByScreen(204), 291.428571, 1e-6);
  EXPECT_EQ(hd.smallRatioScale(18), 25);  // 1080/768 > 1920/1366: the width branch
  EXPECT_EQ(hd.ratioScale(200, 100), QSize(200, 100).scaled(281, 142, Qt::KeepAspectRatio));

  // 1200/768 = 1.5625 exceeds 1920/1366 ≈ 1.406, so the width ratio decides: 18 × 1920 / 1366 =
  // 25.3, kept as 25 by integer division.
  const XScreenScale tall(QRect(0, 0, 1920, 1200), QRect(0, 0, 1920, 1160));
  EXPECT_EQ(tall.smallRatioScale(18), 18 * 1920 / 1366);
  // 2560/1366 ≈ 1.874 exceeds 1080/768 ≈ 1.406, so the available height scales it: 18 × 1040 / 728
  // ≈ 25.7, truncated to 25.
  const XScreenScale wide(QRect(0, 0, 2560, 1080), QRect(0, 0, 2560, 1040));
  EXPECT_EQ(wide.smallRatioScale(18), int(18 * 1040 / 728.0));  // the height branch
  const XScreenScale design(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  EXPECT_EQ(design.smallRatioScale(18), 18);  // a tie takes the height branch

  // At the design size both ratios are 1, so only the integer division by the multiple shows: 25 /
  // 2 = 12.
  const XScreenScale narrow(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  EXPECT_EQ(narrow.imageWidthByScreen(25, 2), 12);  // 25 / 2 first
  EXPECT_EQ(narrow.imageHeightByScreen(25, 2), 12);
  EXPECT_EQ(narrow.imageWidthByScreen(25, 0), 25);   // a multiple below 1 counts as 1
  EXPECT_EQ(narrow.imageWidthByScreen(25, -4), 25);

  // With empty rectangles every helper returns zero.
  const XScreenScale none{QRect(), QRect()};
  EXPECT_EQ(none.widthByScreen(100), 0.0);
  EXPECT_EQ(none.heightByScreen(100), 0.0);
  EXPECT_EQ(none.ratioScale(100, 50), QSize(0, 0));
  EXPECT_EQ(none.smallRatioScale(100), 0);
  EXPECT_EQ(none.imageWidthByScreen(100, 1), 0);

  // Products beyond 32 bits do not overflow.
  EXPECT_DOUBLE_EQ(hd.widthByScreen(1000000000), 1405563689.0);
  // 1e9 × 1920 is about 1.92e12, far beyond 32 bits; divided by 1366 it is 1405563689.6,
  // truncated.
  EXPECT_EQ(hd.smallRatioScale(1000000000), 1405563689);
}

TEST_F(Settings, ScalingUsesThePrimaryScreen) {
  const XScreenScale primary = XScreenScale::primary();
  // The ASSERT needs a primary screen with positive available width; the static helpers must then
  // agree with primary() for each sample value.
  ASSERT_GT(primary.availableWidth(), 0);
  EXPECT_EQ(widgetkit::screenAvailableWidth(), primary.availableWidth());
  EXPECT_EQ(widgetkit::screenAvailableHeight(), primary.availableHeight());
  for (int v : {0, 1, 18, 334, 1366}) {
    EXPECT_EQ(widgetkit::widthByScreen(v), primary.widthByScreen(v));
    EXPECT_EQ(widgetkit::heightByScreen(v), primary.heightByScreen(v));
    EXPECT_EQ(widgetkit::smallRatioScale(v), primary.smallRatioScale(v));
    EXPECT_EQ(widgetkit::ratioScale(v, v / 2), primary.ratioScale(v, v / 2));
  }
  // The instance's image helpers divide by its own multiple, so 2 must match primary() called with
  // 2.
  widgetkit::instance()->setImageMultiple(2);
  EXPECT_EQ(widgetkit::instance()->imageWidthByScreen(25), primary.imageWidthByScreen(25, 2));
  widgetkit::instance()->setImageMultiple(0);  // stored, but divides as 1
  EXPECT_EQ(widgetkit::instance()->imageMultiple(), 0);
  EXPECT_EQ(widgetkit::instance()->imageHeightByScreen(25), primary.imageHeightByScreen(25, 1));
}

TEST(StyleSheet, TheLibrarySheetIsAppliedAndParses) {
  // Calling instance() is what puts the library's sheet on qApp, which the rest of the test reads.
  widgetkit::instance();
  const QString sheet = qApp->styleSheet();
  ASSERT_FALSE(sheet.isEmpty());
  // The resource begins with a UTF-8 byte-order mark, so the loaded sheet must have dropped it to
  // start with the comment opener.
  EXPECT_TRUE(sheet.startsWith("/*")) << "no byte-order mark characters before the first rule";
  // The non-ASCII font name only matches if the bytes were decoded as UTF-8.
  EXPECT_TRUE(sheet.contains(QString::fromUtf8("微软雅黑"))) << "read as UTF-8";
  EXPECT_TRUE(sheet.contains("QPushButton#closeBtn"));

  // The first and the last rule of the sheet both reach widgets.
  QWidget top;
  // A translucent top level leaves unstyled pixels transparent, so the sampled colours come from
  // the two rules alone.
  top.setAttribute(Qt::WA_TranslucentBackground);
  top.resize(40, 20);
  auto* first = new QWidget(&top);
  first->setProperty("CSS_Type", "tipdlg_container");
  first->setAttribute(Qt::WA_StyledBackground);
  first->setGeometry(0, 0, 20, 20);
  auto* last = new QWidget(&top);
  last->setProperty("CSS_Type", "tipdlg_title");
  last->setAttribute(Qt::WA_StyledBackground);
  last->setGeometry(20, 0, 20, 20);
  QImage image = pixels::grab(&top);
  // Each sample is the centre of one 20×20 child: (10, 10) for the first rule's widget, (30, 10)
  // for the last.
  EXPECT_TRUE(pixels::near(image.pixelColor(10, 10), QColor("#ffffff"))) << pixels::describe(image.pixelColor(10, 10)).toStdString();
  EXPECT_TRUE(pixels::near(image.pixelColor(30, 10), QColor("#f8f8f8"))) << pixels::describe(image.pixelColor(30, 10)).toStdString();

  // A rule from the middle of the sheet: the green button.
  QPushButton button;
  button.setProperty("CSS_Type", "blue_btn");
  // ensurePolished applies the sheet without showing the button, so the rule's 180×40 minimum size
  // is already in place; (90, 20) is its centre.
  button.ensurePolished();
  EXPECT_EQ(button.minimumSize(), QSize(180, 40));
  image = pixels::grab(&button);
  EXPECT_TRUE(pixels::near(image.pixelColor(90, 20), QColor("#4cc760"))) << pixels::describe(image.pixelColor(90, 20)).toStdString();
}

TEST(StyleSheet, FileKeepsItsMarkAndLineEnds) {
  QFile file(":/qss/lumshelltipdlgs");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The stored bytes keep the three-byte mark and carriage-return line ends, with no bare newline
  // after a brace, and the font name sits inside escaped quotes.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.contains("}\r\n"));
  EXPECT_FALSE(bytes.contains("}\n"));
  EXPECT_TRUE(bytes.contains("\\\"Microsoft Yahei\\\""));
}

TEST(Bundle, HoldsTheThirtyOnePicturesAndSixButtonsAtTheirSizes) {
  struct Case {
    const char* name;
    QSize size;
  } cases[] = {
      {"close", {16, 16}}, {"close_hover", {16, 16}}, {"close_press", {16, 16}},
      {"min", {16, 16}}, {"min_hover", {16, 16}}, {"min_press", {16, 16}},
      {"popup_cancel", {100, 32}}, {"popup_cancel_hover", {100, 32}}, {"popup_cancel_press", {100, 32}},
      {"popup_determine", {100, 32}}, {"popup_determine_hover", {100, 32}}, {"popup_determine_press", {100, 32}},
      {"message_error", {16, 16}}, {"message_information", {16, 16}}, {"message_warning", {16, 16}},
      {"message_errormessage_bg", {376, 56}},
      {"message_close", {18, 18}}, {"message_close_hover", {18, 18}}, {"message_close_press", {18, 18}},
      {"horizontalShadowTopToBottom", {1920, 14}}, {"horizontalShadowBottomToTop", {1920, 14}},
      {"verticalShadowLeftToRight", {14, 1080}}, {"verticalShadowRightToLeft", {14, 1080}},
      {"ic_up", {11, 11}}, {"ic_down", {11, 11}}, {"ic_up_hover", {18, 18}}, {"ic_down_hover", {18, 18}},
      {"exclamation", {16, 16}}, {"pb_close", {12, 12}},
      {"systemprompt_bg", {420, 270}}, {"systemprompt_warning", {48, 48}},
  };
  std::set<QString> listed;
  // Every listed resource must load at its exact size and hold at least two colours; the scan
  // stops as soon as a second colour is found.
  for (const Case& c : cases) {
    const QString path = QStringLiteral(":/images/") + c.name;
    listed.insert(path);
    QImage image(path);
    ASSERT_FALSE(image.isNull()) << c.name;
    EXPECT_EQ(image.size(), c.size) << c.name;
    // A drawing, not a plain fill: more than one colour.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 2; ++y)
      for (int x = 0; x < image.width() && colours.size() < 2; ++x) colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << c.name;
  }
  // Nothing else in the bundle's picture folder; the two small glyphs have no ".png" name.
  QDirIterator it(":/images");
  int count = 0;
  while (it.hasNext()) {
    // Every entry of :/images must be in the list, and 31 entries against 31 distinct names make
    // the folder equal to the list.
    EXPECT_TRUE(listed.count(it.next())) << it.filePath().toStdString();
    ++count;
  }
  EXPECT_EQ(count, 31);
  EXPECT_FALSE(QFile::exists(":/images/exclamation.png"));
  EXPECT_FALSE(QFile::exists(":/images/pb_close.png"));

  // The message box's back-to-login and go-on buttons, each state a pill of its own shade.
  std::set<QRgb> shades;
  // Each button picture is 130×44 with a transparent top-left corner; the centre pixels (65, 22)
  // of all six must differ, and :/png must hold only these six.
  for (const char* name : {"backlogin_normal", "backlogin_hover", "backlogin_active", "goon_normal", "goon_hover",
                           "goon_active"}) {
    const QImage image(QStringLiteral(":/png/") + name);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), QSize(130, 44)) << name;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name << ": rounded";
    shades.insert(image.pixel(65, 22));
  }
  EXPECT_EQ(shades.size(), 6u);
  EXPECT_EQ(QDir(":/png").entryList().size(), 6);
}

TEST(Bundle, ShadowStripsFadeAwayFromTheWidget) {
  struct Case {
    const char* name;
    QPoint dark, clear;
  } cases[] = {
      {"horizontalShadowTopToBottom", {900, 0}, {900, 13}},
      {"horizontalShadowBottomToTop", {900, 13}, {900, 0}},
      {"verticalShadowLeftToRight", {0, 500}, {13, 500}},
      {"verticalShadowRightToLeft", {13, 500}, {0, 500}},
  };
  for (const Case& c : cases) {
    QImage image(QStringLiteral(":/images/") + c.name);
    // The strips are 14 pixels deep, so offsets 0 and 13 are their two ends; the dark end must be
    // more than 20 alpha steps above the clear one.
    EXPECT_GT(qAlpha(image.pixel(c.dark)), qAlpha(image.pixel(c.clear)) + 20) << c.name;
  }
}

TEST(JsonHelpers, ParseAndWriteCompactText) {
  EXPECT_EQ(widgetkit::getJsonObjectFromString(R"({"a":1,"b":[true]})").value("a").toInt(), 1);
  EXPECT_EQ(widgetkit::getJsonArrayFromString("[1,2,3]").size(), 3);
  // Text up to the first NUL character.
  QString withNul = QStringLiteral("[1,2]");
  withNul.append(QChar(0)).append("garbage");
  // The NUL and everything after it are ignored, so only [1,2] is parsed.
  EXPECT_EQ(widgetkit::getJsonArrayFromString(withNul).size(), 2);
  // Wrong kind or no JSON: empty results.
  EXPECT_TRUE(widgetkit::getJsonArrayFromString(R"({"a":1})").isEmpty());
  EXPECT_TRUE(widgetkit::getJsonObjectFromString("[1]").isEmpty());
  EXPECT_TRUE(widgetkit::getJsonObjectFromString("{broken").isEmpty());
  EXPECT_TRUE(widgetkit::getJsonObjectFromString("").isEmpty());

  QJsonObject object{{"name", QString::fromUtf8("老师")}, {"n", 2}};
  // Output is compact, keys come out sorted (n before name), and non-ASCII text is written as is
  // rather than escaped.
  EXPECT_EQ(widgetkit::getStringFromJsonObject(object), QString::fromUtf8(R"({"n":2,"name":"老师"})"));
  EXPECT_EQ(widgetkit::getStringFromJsonArray(QJsonArray{1, "x"}), R"([1,"x"])");
}

TEST(ProxyStyleTest, DrawsNoFocusRectangleButOtherPrimitives) {
  ProxyStyle* style = new ProxyStyle();  // owns the default style it wraps
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    QStyleOptionFocusRect option;
    option.rect = QRect(0, 0, 20, 20);
    option.palette = QApplication::palette();
    // A focus-rectangle request must draw nothing: every pixel stays at the transparent value 0.
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter);
  }
  bool untouched = true;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) untouched = untouched && image.pixel(x, y) == 0;
  EXPECT_TRUE(untouched);
  {
    QPainter painter(&image);
    QStyleOption option;
    option.rect = QRect(0, 0, 20, 20);
    option.palette = QApplication::palette();
    // Other primitives reach the wrapped style, which paints the button panel over the centre.
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
  }
  EXPECT_NE(image.pixel(10, 10), 0u);
  // The style has no owner, so the test deletes it.
  delete style;
}

}  // namespace

/*
 * Checks the layout loader and the style helpers of LumShellHelper through their public calls
 * only. parseLayoutData turns a JSON object into a layout over the named descendants of a root
 * widget. loadLayoutFile reads such a document from a file and installs it only if it can. Each
 * case builds a fresh Root, because building a layout moves, sizes and hides the named widgets.
 * The style checks compare the stylesheet text written by loadCssFile, setAppStyleSheet,
 * setCssType and the icon helpers, and getCenterPos is checked on a screen whose geometry is
 * changed and then restored.
 */
#include "widgetkit/lumshellhelper.h"
#include "widgetkit/xflowlayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <qpa/qwindowsysteminterface.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using LumShellHelper::loadLayoutFile;
using LumShellHelper::parseLayoutData;

// Broken text or text that is not a JSON object gives an empty QJsonObject, which has no layout
// kind.
QJsonObject json(const char* text) {
  return QJsonDocument::fromJson(text).object();
}

// A root with named children a, b, title, ok, cancel.
struct Root {
  // The root is owned here, so its children and any layout installed on it are deleted when the
  // Root goes out of scope.
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  // findChild searches all descendants, not only direct children. A second call with the same name
  // therefore returns the widget already made, even after a layout has reparented it, instead of
  // making a duplicate.
  QWidget* child(const char* name) {
    if (QWidget* w = root->findChild<QWidget*>(name)) return w;
    auto* w = new QLabel(name, root.get());
    w->setObjectName(name);
    return w;
  }
  // The five labels exist before any document is parsed, so widgetExist items can find them.
  Root() {
    for (const char* name : {"a", "b", "title", "ok", "cancel"}) child(name);
  }
};

// The object names of a layout's widgets, in order ("" for an unnamed one, "<layout>" for a nested layout).
QStringList names(QLayout* layout) {
  QStringList list;
  // The null check in the condition makes a null layout yield an empty list, so a missing layout
  // compares equal to an expected empty one.
  for (int i = 0; layout && i < layout->count(); ++i) {
    // Items that are neither a widget nor a layout, such as spacer items, are left out of the
    // list.
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget())
      list << item->widget()->objectName();
    else if (item->layout())
      list << "<layout>";
  }
  return list;
}

TEST(LayoutLoader, ItemListsBuildTheirLayouts) {
  struct Case {
    const char* what;
    const char* document;
    const char* kind;  // class of the layout, or null for none
    QStringList expected;
  } cases[] = {
      {"vertical with existing widgets", R"({"layout":"vertical","itemList":[
          {"itemType":"widgetExist","objectName":"a"},{"itemType":"widgetExist","objectName":"b"}]})",
       "QVBoxLayout", {"a", "b"}},
      {"horizontal", R"({"layout":"horizontal","itemList":[{"itemType":"widgetExist","objectName":"b"}]})",
       "QHBoxLayout", {"b"}},
      {"flow", R"({"layout":"flow","itemList":[{"itemType":"widgetExist","objectName":"a"}]})", "XFlowLayout", {"a"}},
      {"grid is no layout", R"({"layout":"grid","itemList":[{"itemType":"widgetExist","objectName":"a"}]})", nullptr, {}},
      {"missing kind", R"({"itemList":[]})", nullptr, {}},
      {"unnamed item ends the list", R"({"layout":"vertical","itemList":[
          {"itemType":"widgetExist","objectName":"a"},{"itemType":"widgetExist"},
          {"itemType":"widgetExist","objectName":"b"}]})",
       "QVBoxLayout", {"a"}},
      {"missing widget is skipped", R"({"layout":"vertical","itemList":[
          {"itemType":"widgetExist","objectName":"missing"},{"itemType":"widgetExist","objectName":"b"}]})",
       "QVBoxLayout", {"b"}},
      {"unknown item types are skipped", R"({"layout":"vertical","itemList":[
          {"itemType":"spacer"},{"objectName":"a"},{"itemType":"widgetExist","objectName":"b"}]})",
       "QVBoxLayout", {"b"}},
      {"new widgets", R"({"layout":"horizontal","itemList":[{"itemType":"widgetNew","widgetHeight":20},
          {"itemType":"widgetExist","objectName":"a"}]})",
       "QHBoxLayout", {"", "a"}},
      {"nested layout item", R"({"layout":"vertical","itemList":[{"itemType":"layout","layoutFormat":"data",
          "layoutInfo":{"layout":"horizontal","itemList":[{"itemType":"widgetExist","objectName":"ok"}]}}]})",
       "QVBoxLayout", {"<layout>"}},
      {"layout item without data is skipped", R"({"layout":"vertical","itemList":[{"itemType":"layout",
          "layoutInfo":{"layout":"horizontal"}},{"itemType":"layout","layoutFormat":"data","layoutInfo":{}}]})",
       "QVBoxLayout", {}},
      {"items that are not objects", R"({"layout":"vertical","itemList":[1,"x",null,[],
          {"itemType":"widgetExist","objectName":"a"}]})",
       "QVBoxLayout", {"a"}},
  };
  // Each case gets a fresh Root, because a parsed layout takes the named widgets into itself and
  // would affect the next case.
  for (const Case& c : cases) {
    Root r;
    // The unique_ptr owns the result until the checks are done, so an early ASSERT or an
    // unexpected result does not leak it.
    std::unique_ptr<QLayout> layout(parseLayoutData(r.root.get(), json(c.document)));
    if (!c.kind) {
      EXPECT_EQ(layout, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(layout, nullptr) << c.what;
    // XFlowLayout is checked with dynamic_cast, which also accepts a subclass. The Qt box layouts
    // are matched exactly by their meta-object class name.
    if (QByteArray(c.kind) == "XFlowLayout")
      EXPECT_NE(dynamic_cast<XFlowLayout*>(layout.get()), nullptr) << c.what;
    else
      EXPECT_STREQ(layout->metaObject()->className(), c.kind) << c.what;
    EXPECT_EQ(names(layout.get()), c.expected) << c.what;
    // Ownership passes to the root, which deletes the layout with the Root at the end of the
    // iteration. release() keeps the layout from being deleted twice.
    r.root->setLayout(layout.release());
  }
}

TEST(LayoutLoader, SizesMarginsAndHiding) {
  Root r;
  // Only a widgetWidth sets a fixed width (min and max 120); widgetHeight 30 caps only the height.
  // The second new widget has a width of -5 and a height of 0, and both dimensions stay unbounded,
  // so values that are not positive set no limit.
  QLayout* layout = parseLayoutData(r.root.get(), json(R"({"layout":"vertical","margin":10,"spacing":4,"itemList":[
      {"itemType":"widgetExist","objectName":"a","widgetWidth":120,"widgetHeight":30},
      {"itemType":"widgetExist","objectName":"b","isHidden":true},
      {"itemType":"widgetNew","widgetHeight":20},
      {"itemType":"widgetNew","widgetWidth":-5,"widgetHeight":0}]})"));
  ASSERT_NE(layout, nullptr);
  r.root->setLayout(layout);
  // A single margin value applies to all four sides.
  EXPECT_EQ(layout->contentsMargins(), QMargins(10, 10, 10, 10));
  EXPECT_EQ(layout->spacing(), 4);
  QWidget* a = r.root->findChild<QWidget*>("a");
  EXPECT_EQ(a->minimumWidth(), 120);
  EXPECT_EQ(a->maximumWidth(), 120);
  EXPECT_EQ(a->maximumHeight(), 30);
  QWidget* b = r.root->findChild<QWidget*>("b");
  EXPECT_TRUE(b->isHidden());
  // Hiding b does not remove it from the layout, so it keeps its index.
  EXPECT_EQ(layout->indexOf(b), 1) << "hidden, but still in the layout";
  QWidget* spacer = layout->itemAt(2)->widget();
  // A widgetNew item is created as a child of the root passed to the parser.
  EXPECT_EQ(spacer->parent(), r.root.get());
  EXPECT_EQ(spacer->maximumHeight(), 20);
  EXPECT_EQ(spacer->maximumWidth(), QWIDGETSIZE_MAX) << "the width follows the layout";
  QWidget* plain = layout->itemAt(3)->widget();
  EXPECT_EQ(plain->maximumWidth(), QWIDGETSIZE_MAX);
  EXPECT_EQ(plain->maximumHeight(), QWIDGETSIZE_MAX);

  // Once laid out, the spacer gets the root's width of 300 minus the left and right margins of 10
  // each, which is 280. Its height stays at the 20 set by its maximum.
  r.root->resize(300, 200);
  r.root->show();
  EXPECT_EQ(spacer->height(), 20);
  EXPECT_EQ(spacer->width(), 300 - 20);
}

TEST(LayoutLoader, NestedLayoutsOnWidgetsSearchFromTheRoot) {
  Root r;
  auto* panel = new QWidget(r.root.get());
  panel->setObjectName("panel");
  // "ok" and "cancel" are children of the root, not of the panel; nested nodes still find them.
  QLayout* layout = parseLayoutData(r.root.get(), json(R"({"layout":"vertical","itemList":[
      {"itemType":"widgetExist","objectName":"title"},
      {"itemType":"widgetExist","objectName":"panel","layoutFormat":"data","layoutInfo":
        {"layout":"horizontal","itemList":[{"itemType":"widgetExist","objectName":"ok"},
                                           {"itemType":"widgetExist","objectName":"cancel"}]}},
      {"itemType":"widgetNew","layoutFormat":"data","layoutInfo":
        {"layout":"vertical","itemList":[{"itemType":"widgetExist","objectName":"a"}]}},
      {"itemType":"widgetExist","objectName":"b","layoutFormat":"data","layoutInfo":{"layout":"grid"}}]})"));
  ASSERT_NE(layout, nullptr);
  r.root->setLayout(layout);
  // The widgetNew item shows as "", because the loader gives the widget it creates no object name.
  EXPECT_EQ(names(layout), (QStringList{"title", "panel", "", "b"}));
  ASSERT_NE(panel->layout(), nullptr);
  EXPECT_EQ(names(panel->layout()), (QStringList{"ok", "cancel"}));
  // Putting ok into the panel's layout reparents it from the root to the panel, which is why names
  // must be looked up from the root and not from the widget that gets the layout.
  EXPECT_EQ(r.root->findChild<QWidget*>("ok")->parentWidget(), panel);
  QWidget* created = layout->itemAt(2)->widget();
  ASSERT_NE(created->layout(), nullptr);
  EXPECT_EQ(r.root->findChild<QWidget*>("a")->parentWidget(), created);
  // b is still listed in the outer layout, but the unknown grid kind installs no layout on it.
  EXPECT_EQ(r.root->findChild<QWidget*>("b")->layout(), nullptr) << "an unknown nested kind installs nothing";
}

TEST(LayoutLoader, AWidgetIsNeverPlacedInsideItself) {
  Root r;
  auto* outer = new QWidget(r.root.get());
  outer->setObjectName("outer");
  auto* inner = new QWidget(outer);
  inner->setObjectName("inner");
  // inner's layout names its own ancestor, and a new widget inside it names the outer one as well.
  QLayout* layout = parseLayoutData(r.root.get(), json(R"({"layout":"vertical","itemList":[
      {"itemType":"widgetExist","objectName":"inner","layoutFormat":"data","layoutInfo":
        {"layout":"vertical","itemList":[
          {"itemType":"widgetExist","objectName":"inner"},
          {"itemType":"widgetExist","objectName":"outer"},
          {"itemType":"widgetNew","layoutFormat":"data","layoutInfo":
            {"layout":"vertical","itemList":[{"itemType":"widgetExist","objectName":"outer"},
                                             {"itemType":"widgetExist","objectName":"a"}]}}]}}]})"));
  ASSERT_NE(layout, nullptr);
  r.root->setLayout(layout);
  ASSERT_NE(inner->layout(), nullptr);
  // Of inner's three items, inner itself and its ancestor outer are refused. Only the new, unnamed
  // widget is kept.
  EXPECT_EQ(names(inner->layout()), QStringList{""});
  QWidget* created = inner->layout()->itemAt(0)->widget();
  // Inside the new widget, outer is refused again and only a is placed.
  EXPECT_EQ(names(created->layout()), QStringList{"a"});
  // The walk goes up from inner through its ancestors. If inner had been placed inside its own
  // subtree, it would show up as the parent of one of them.
  for (QWidget* w = inner; w; w = w->parentWidget()) EXPECT_NE(w->parentWidget(), inner);
  // Showing activates every layout in the final tree.
  r.root->show();
}

TEST(LayoutLoader, NestedLayoutInAFlowGoesIntoAWidgetOfItsOwn) {
  Root r;
  QLayout* layout = parseLayoutData(r.root.get(), json(R"({"layout":"flow","itemList":[
      {"itemType":"widgetExist","objectName":"a"},
      {"itemType":"layout","layoutFormat":"data","layoutInfo":
        {"layout":"horizontal","itemList":[{"itemType":"widgetExist","objectName":"ok"},
                                           {"itemType":"widgetExist","objectName":"cancel"}]}}]})"));
  ASSERT_NE(layout, nullptr);
  r.root->setLayout(layout);
  // The nested layout item does not become a layout item inside the flow. It takes one slot as a
  // holder widget.
  ASSERT_EQ(layout->count(), 2);
  QWidget* holder = layout->itemAt(1)->widget();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(names(holder->layout()), (QStringList{"ok", "cancel"}));
  r.root->resize(400, 100);
  r.root->show();
  // The check runs after show, when the holder's layout has been activated.
  EXPECT_EQ(r.root->findChild<QWidget*>("ok")->parentWidget(), holder);
}

// Writes each text to its own file in a temporary directory, which is removed with the fixture.
class LayoutFiles : public ::testing::Test {
 protected:
  QString write(const QByteArray& text) {
    // The counter gives every call a new name (layout1.json, layout2.json, and so on), so an
    // earlier file is never overwritten.
    const QString path = dir_.filePath(QStringLiteral("layout%1.json").arg(++count_));
    QFile file(path);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. If opening fails, the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // The QFile is destroyed on return, which flushes and closes the file before the caller reads
    // it.
    return path;
  }
  QTemporaryDir dir_;
  int count_ = 0;
};

// The grid case parses but names a kind the loader does not build. Every other failing case is
// unreadable or is not a JSON object, so nothing may be installed.
TEST_F(LayoutFiles, FilesInstallTheirLayoutOrNothing) {
  struct Case {
    const char* what;
    QByteArray text;
    bool installed;
  } cases[] = {
      {"example", R"({"layout":"vertical","margin":10,"itemList":[
          {"itemType":"widgetExist","objectName":"title"},{"itemType":"widgetNew","widgetHeight":20},
          {"itemType":"layout","layoutFormat":"data","layoutInfo":{"layout":"horizontal","itemList":[
            {"itemType":"widgetExist","objectName":"ok"},{"itemType":"widgetExist","objectName":"cancel"}]}}]})",
       true},
      {"grid", R"({"layout":"grid"})", false},
      {"broken JSON", R"({"layout":"vertical",)", false},
      {"an array", R"([{"layout":"vertical"}])", false},
      {"empty file", "", false},
      {"binary", QByteArray("\x00\xff\xfe{", 4), false},
      {"deep nesting", QByteArray(2000, '[') + QByteArray(2000, ']'), false},
  };
  for (const Case& c : cases) {
    Root r;
    loadLayoutFile(r.root.get(), write(c.text));
    EXPECT_EQ(r.root->layout() != nullptr, c.installed) << c.what;
  }
  Root r;
  // A path that does not exist leaves the root without a layout.
  loadLayoutFile(r.root.get(), dir_.filePath("no-such-file.json"));
  EXPECT_EQ(r.root->layout(), nullptr);
  // A null widget must be ignored without a crash, even though the file is valid.
  loadLayoutFile(nullptr, write(cases[0].text));  // no widget: nothing

  // The example: title, a 20-pixel spacer, then the two buttons side by side.
  Root example;
  loadLayoutFile(example.root.get(), write(cases[0].text));
  ASSERT_NE(example.root->layout(), nullptr);
  // The nested layout item stays a nested layout here, because the outer layout is vertical, not
  // flow.
  EXPECT_EQ(names(example.root->layout()), (QStringList{"title", "", "<layout>"}));
  example.root->resize(300, 200);
  example.root->show();
  QWidget* ok = example.root->findChild<QWidget*>("ok");
  QWidget* cancel = example.root->findChild<QWidget*>("cancel");
  // The same y for both buttons, with ok to the left, shows the nested horizontal layout was
  // applied.
  EXPECT_EQ(ok->y(), cancel->y());
  EXPECT_LT(ok->x(), cancel->x());
}

// A layout that cannot be installed is never built: building it would already take the named widgets out
// of their layouts, size and hide them, and move them into new widgets that go with the dropped layout.
TEST_F(LayoutFiles, AWidgetWithALayoutKeepsItAndItsWidgets) {
  // Exercises every kind of change the loader makes: sizing and hiding a, a new widget that takes
  // b, and a nested layout for panel that hides title and moves ok into another new widget.
  const QByteArray described = R"({"layout":"horizontal","itemList":[
      {"itemType":"widgetExist","objectName":"a","widgetWidth":33,"isHidden":true},
      {"itemType":"widgetNew","layoutFormat":"data","layoutInfo":
        {"layout":"vertical","itemList":[{"itemType":"widgetExist","objectName":"b"}]}},
      {"itemType":"widgetExist","objectName":"panel","layoutFormat":"data","layoutInfo":
        {"layout":"vertical","itemList":[{"itemType":"widgetExist","objectName":"title","isHidden":true},
          {"itemType":"widgetNew","layoutFormat":"data","layoutInfo":
            {"layout":"vertical","itemList":[{"itemType":"widgetExist","objectName":"ok"}]}}]}}]})";
  Root r;
  // Constructing a layout with a parent widget installs it on that widget, so the root already has
  // a layout.
  auto* existing = new QVBoxLayout(r.root.get());
  for (const char* name : {"a", "b", "ok"}) existing->addWidget(r.child(name));
  auto* panel = new QWidget(r.root.get());
  panel->setObjectName("panel");
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->addWidget(r.child("cancel"));
  r.root->show();
  // Recorded before loading, so any sizing by the loader would show as a change.
  const QSize before = r.child("a")->maximumSize();

  loadLayoutFile(r.root.get(), write(described));
  // The root keeps its existing layout.
  EXPECT_EQ(r.root->layout(), existing);
  EXPECT_EQ(names(existing), (QStringList{"a", "b", "ok"})) << "nothing taken out";
  EXPECT_FALSE(r.child("a")->isHidden());
  EXPECT_EQ(r.child("a")->maximumSize(), before) << "nor sized";
  EXPECT_EQ(r.child("b")->parentWidget(), r.root.get()) << "nor moved (and deleted) into a new widget";
  EXPECT_EQ(panel->layout(), panelLayout);

  // Without a layout on the root, the root's layout is built; the panel's own layout stays, and the
  // nested description meant for it is not built either.
  Root fresh;
  auto* freshPanel = new QWidget(fresh.root.get());
  freshPanel->setObjectName("panel");
  auto* kept = new QVBoxLayout(freshPanel);
  kept->addWidget(fresh.child("ok"));
  fresh.root->show();
  loadLayoutFile(fresh.root.get(), write(described));
  ASSERT_NE(fresh.root->layout(), nullptr);
  // b is missing from the root's list because it was placed inside the new, unnamed widget.
  EXPECT_EQ(names(fresh.root->layout()), (QStringList{"a", "", "panel"}));
  EXPECT_EQ(freshPanel->layout(), kept);
  // The panel keeps only its own layout and item. title, ok and the new widget from the refused
  // description are not added.
  EXPECT_EQ(names(kept), QStringList{"ok"});
  EXPECT_EQ(fresh.child("ok")->parentWidget(), freshPanel);
  EXPECT_FALSE(fresh.child("title")->isHidden()) << "items of the refused nested layout are left alone";
}

TEST_F(LayoutFiles, StyleSheetFiles) {
  const QString a = write("QLabel { color: #ff0000; }");
  // The UTF-8 content shows the file is read as UTF-8 and stored without change.
  const QString b = write(QString::fromUtf8("/* 样式 */ QPushButton { color: #00ff00; }").toUtf8());
  QWidget widget;
  LumShellHelper::loadCssFile(&widget, b);
  EXPECT_EQ(widget.styleSheet(), QString::fromUtf8("/* 样式 */ QPushButton { color: #00ff00; }"));
  LumShellHelper::loadCssFile(&widget, dir_.filePath("missing.qss"));
  // A file that cannot be read leaves the earlier stylesheet in place.
  EXPECT_TRUE(widget.styleSheet().contains("QPushButton")) << "an unreadable file changes nothing";
  // A null widget must be ignored without a crash.
  LumShellHelper::loadCssFile(nullptr, a);

  // The application stylesheet is shared by every test, so it is saved here and restored at the
  // end.
  const QString before = qApp->styleSheet();
  LumShellHelper::setAppStyleSheet({a, dir_.filePath("missing.qss"), b});
  // Readable files are joined in list order with no separator, and the missing one is skipped.
  EXPECT_EQ(qApp->styleSheet(), QString("QLabel { color: #ff0000; }") + QString::fromUtf8("/* 样式 */ QPushButton { color: #00ff00; }"));
  LumShellHelper::setAppStyleSheet({dir_.filePath("missing.qss")});
  // A list with only missing files leaves the application stylesheet empty.
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  qApp->setStyleSheet(before);
}

TEST(StyleHelpers, CssTypeAndFocus) {
  QPushButton button;
  button.setFocusPolicy(Qt::StrongFocus);
  // With the third argument true, the widget keeps its focus policy. Without it, the policy
  // becomes Qt::NoFocus.
  LumShellHelper::setCssType(&button, "msg_dlg_OK", true);
  EXPECT_EQ(button.property("CSS_Type").toString(), "msg_dlg_OK");
  EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
  LumShellHelper::setCssType(&button, "trans");
  EXPECT_EQ(button.property("CSS_Type").toString(), "trans");
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  // A null widget must be ignored without a crash.
  LumShellHelper::setCssType(nullptr, "x");
}

TEST(StyleHelpers, MultiStateIconFallbacks) {
  struct Case {
    QString hover, pressed, disabled, checked, checkedHover;
    QStringList urls;  // normal, hover, pressed, disabled, checked, checked-hover as they land
  } cases[] = {
      {"", "p.png", "", "", "", {"\"n.png\"", "n.png", "p.png", "", "p.png", "p.png"}},
      {"", "", "", "", "", {"\"n.png\"", "n.png", "n.png", "", "", ""}},
      {"h.png", "p.png", "d.png", "c.png", "ch.png", {"\"n.png\"", "h.png", "p.png", "d.png", "c.png", "ch.png"}},
  };
  for (const Case& c : cases) {
    QPushButton button;
    button.setObjectName("helpBtn");
    // The selectors use the button's object name, so the sheet affects only that button.
    LumShellHelper::setButtonMultiStateIconsCss(&button, "n.png", c.hover, c.pressed, c.disabled, c.checked, c.checkedHover);
    const QString expected =
        QStringLiteral(
            "QPushButton#helpBtn{border: 0px;border-image: url(%1);background-repeat: repeat;}"
            "QPushButton:hover#helpBtn{border: 0px;border-image: url(%2);background-repeat: repeat;}"
            "QPushButton:pressed#helpBtn{border: 0px;border-image: url(%3);background-repeat: repeat;}"
            "QPushButton:!enabled#helpBtn{border: 0px;border-image: url(%4);background-repeat: repeat;}"
            "QPushButton:checked#helpBtn{border: 0px;border-image: url(%5);background-repeat: repeat;}"
            "QPushButton:checked:hover#helpBtn{border: 0px;border-image: url(%6);background-repeat: repeat;}")
            .arg(c.urls[0], c.urls[1], c.urls[2], c.urls[3], c.urls[4], c.urls[5]);
    EXPECT_EQ(button.styleSheet(), expected);
  }
  // A null button must be ignored without a crash.
  LumShellHelper::setButtonMultiStateIconsCss(nullptr, "n", "", "", "", "", "");

  QPushButton help;
  help.setObjectName("q");
  // Only the normal and hover pictures are used. The empty hover falls back to the normal one, the
  // other four arguments leave no trace, and the button is made flat.
  LumShellHelper::setHelpMultiStateIconsCss(&help, "n.png", "", "3", "4", "5", "6");
  EXPECT_TRUE(help.isFlat());
  EXPECT_EQ(help.styleSheet(),
            "QPushButton#q{border: 0px; border-image: url(n.png); background-repeat: no-repeat}"
            "QPushButton:hover#q{border: 0px;  border-image: url(n.png); background-repeat: no-repeat}");
  LumShellHelper::setHelpMultiStateIconsCss(&help, "n.png", "h.png", "", "", "", "");
  EXPECT_TRUE(help.styleSheet().contains("url(h.png)"));
}

TEST(StyleHelpers, CenterPosOnTheAvailableArea) {
  // A screen of 1920 x 1080 whose task bar leaves 1920 x 1040 available.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect geometry = screen->geometry();
  const QRect available = screen->availableGeometry();
  // A 1920 x 1080 screen whose available area is 1920 x 1040. The flush applies the change right
  // away, so getCenterPos sees it.
  QWindowSystemInterface::handleScreenGeometryChange(screen, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
  QWindowSystemInterface::flushWindowSystemEvents();
  ASSERT_EQ(screen->availableGeometry(), QRect(0, 0, 1920, 1040));
  // The result is the available size minus the window size, halved: (1920 - 400) / 2 = 760 and
  // (1040 - 300) / 2 = 370.
  EXPECT_EQ(LumShellHelper::getCenterPos(QSize(400, 300)), QPoint(760, 370));
  // Halving truncates: (1920 - 401) / 2 = 759.5 gives 759, and (1040 - 301) / 2 = 369.5 gives 369.
  EXPECT_EQ(LumShellHelper::getCenterPos(QSize(401, 301)), QPoint(759, 369));
  // Restores the real geometry so later tests see the screen unchanged.
  QWindowSystemInterface::handleScreenGeometryChange(screen, geometry, available);
  QWindowSystemInterface::flushWindowSystemEvents();
}

}  // namespace

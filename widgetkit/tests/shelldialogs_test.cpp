/*
 * Google Test cases for the shell tip dialog and the message tip dialog. They check how each
 * dialog is built and styled, content swapping, the activation cue, close signals and dragging.
 * They also check how button flags map to shown buttons and return codes, and which links reach
 * the desktop opener. Most tests build a dialog, drive it directly or with synthetic Qt events,
 * then read back children that child() finds by object name. A modal run is prepared with
 * whenModalOpens before exec() or a static box helper blocks, so the poll timer can act on the
 * dialog from inside that loop.
 */
#include "descriptorlisting.h"
#include "eventloopwait.h"
#include "pixels.h"
#include "widgetkit/lumshellmessagetipdlg.h"
#include "widgetkit/xdialogbases.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Flags = LumShellMessageTipDlg::ButtonFlags;

// EXPECT rather than ASSERT records the missing name without ending the test, so a null pointer is
// still handed back to the caller, which dereferences it directly.
template <typename T = QWidget>
T* child(QWidget* dialog, const char* name) {
  T* found = dialog->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Runs action on the modal dialog that opens next, once the event loop has it up.
void whenModalOpens(std::function<void(QWidget*)> action) {
  auto* poll = new QTimer(qApp);  // the application reaps it if no loop runs after the last stop
  poll->setInterval(10);
  // Polls rather than firing once, because the modal widget becomes active and visible only some
  // time after exec() enters its loop. The first tick that sees it stops the timer and schedules
  // its deletion before running action, so action runs once even when it spins the event loop
  // itself.
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start();
}

// A fresh dialog is a hidden 450x242 frameless tool window with a translucent background and
// margin 10. Its named title, container and button children carry their CSS_Type properties, and
// the min and max buttons start hidden.
TEST(ShellTipDlg, BuiltHiddenWithItsTitleBarAndContainer) {
  LumShellTipDlg dialog;
  EXPECT_EQ(dialog.objectName(), "lumShellTipDlg");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.size(), QSize(450, 242));
  EXPECT_EQ(dialog.windowTitle(), "LumShellBaseTipDlg");
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(dialog.margin(), 10);

  QWidget* title = child(&dialog, "titleBarWidget");
  EXPECT_EQ(title->maximumHeight(), 40);
  EXPECT_EQ(title->property("CSS_Type").toString(), "tipdlg_title");
  EXPECT_EQ(child(&dialog, "containerWidget")->property("CSS_Type").toString(), "tipdlg_container");
  EXPECT_EQ(child<QLabel>(&dialog, "titleLeftTextLabel")->text(), "TextLabel");
  EXPECT_TRUE(child(&dialog, "titleCenterTextLabel")->isHidden());
  auto* close = child<XPushButton>(&dialog, "closeBtn");
  EXPECT_FALSE(close->isHidden());
  EXPECT_EQ(close->property("CSS_Type").toString(), "trans");
  EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(child(&dialog, "minBtn")->isHidden());
  EXPECT_TRUE(child(&dialog, "maxBtn")->isHidden());
  // Control ids 2, 3, 4 name the buttons.
  for (const char* name : {"closeBtn", "minBtn", "maxBtn"}) EXPECT_FALSE(child(&dialog, name)->accessibleDescription().isEmpty());
  EXPECT_NE(close->accessibleDescription(), child(&dialog, "minBtn")->accessibleDescription());
  // The dialog is expected to expose the object behind its drop shadow through the
  // CustomBorderShadow property.
  EXPECT_NE(dialog.property("CustomBorderShadow").value<QObject*>(), nullptr);

  dialog.setTitleName(QString::fromUtf8("课件"));
  EXPECT_EQ(child<QLabel>(&dialog, "titleLeftTextLabel")->text(), QString::fromUtf8("课件"));

  // The library style sheet sizes the close button and paints the grey title over the white container.
  dialog.show();
  EXPECT_EQ(close->size(), QSize(36, 36));
  const QImage image = pixels::grab(&dialog);
  // Samples 20 pixels below the title bar's top edge, horizontally centred, which lies inside the
  // 40-pixel-high bar.
  const QPoint inTitle = title->geometry().topLeft() + QPoint(title->width() / 2, 20);
  const QWidget* container = child(&dialog, "containerWidget");
  const QPoint inContainer = container->geometry().center();
  EXPECT_TRUE(pixels::near(image.pixelColor(inTitle), QColor("#f8f8f8"))) << pixels::describe(image.pixelColor(inTitle)).toStdString();
  EXPECT_TRUE(pixels::near(image.pixelColor(inContainer), QColor("#ffffff"))) << pixels::describe(image.pixelColor(inContainer)).toStdString();
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 60) << "the margin shows the soft shadow, not a frame";
}

// The container holds at most one content widget. Setting the current one again changes nothing,
// and a new one hides and removes the previous one, which stays parented. Null empties the layout.
TEST(ShellTipDlg, ContentWidgetSwaps) {
  LumShellTipDlg dialog;
  QLayout* container = child(&dialog, "containerWidget")->layout();
  auto* first = new QLabel("one");
  auto* second = new QLabel("two");
  dialog.setContentWidget(first);
  EXPECT_EQ(container->indexOf(first), 0);
  dialog.show();
  EXPECT_TRUE(first->isVisible());
  dialog.setContentWidget(first);  // already shown: nothing
  EXPECT_EQ(container->count(), 1);
  EXPECT_TRUE(first->isVisible());

  dialog.setContentWidget(second);
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(container->indexOf(first), -1);
  EXPECT_NE(first->parent(), nullptr) << "kept, not deleted";
  EXPECT_EQ(container->indexOf(second), 0);

  dialog.setContentWidget(nullptr);
  EXPECT_TRUE(second->isHidden());
  EXPECT_EQ(container->count(), 0);
}

// The content widget is the dialog's child, so whoever made it may delete it; the dialog forgets it then.
TEST(ShellTipDlg, AContentWidgetDeletedElsewhereIsForgotten) {
  // Deleting the content widget takes it out of the layout at once, since count() is checked
  // before any event is processed.
  LumShellTipDlg dialog;
  QLayout* container = child(&dialog, "containerWidget")->layout();
  dialog.show();
  auto* first = new QLabel("one");
  dialog.setContentWidget(first);
  delete first;
  EXPECT_EQ(container->count(), 0);

  auto* second = new QLabel("two");
  dialog.setContentWidget(second);
  EXPECT_EQ(container->indexOf(second), 0);
  EXPECT_EQ(container->count(), 1);
  QCoreApplication::processEvents();  // a widget added to a shown layout shows by a queued call
  EXPECT_TRUE(second->isVisible());
  // Clearing with null after the current widget was deleted still leaves an empty layout.
  delete second;
  dialog.setContentWidget(nullptr);
  EXPECT_EQ(container->count(), 0);
}

// ncActiveSlot is reached by name through the meta-object system, so it must stay invokable with a
// single bool argument.
TEST(ShellTipDlg, ActivationCueMarginsAndSizes) {
  LumShellTipDlg dialog;
  dialog.setModal(true);
  auto cue = [&](bool active) { QMetaObject::invokeMethod(&dialog, "ncActiveSlot", Q_ARG(bool, active)); };

  // Worked trace: with the remembered margin 10, setMargin(4) then the active cue restores 10. The
  // inactive cue gives 9, one less than the remembered value.
  dialog.setMargin(4);
  EXPECT_EQ(dialog.margin(), 4);
  cue(true);
  EXPECT_EQ(dialog.margin(), 10) << "back to the remembered margin";
  cue(false);
  EXPECT_EQ(dialog.margin(), 9);
  // updateMainMargin makes the current margin the remembered one, so the inactive cue now takes 4
  // down to 3.
  dialog.setMargin(4);
  dialog.updateMainMargin();
  cue(false);
  EXPECT_EQ(dialog.margin(), 3);

  // widgetSize() and the widgetSize property report the present size, so after the resize they
  // give 310x210, not the stored 300x200.
  dialog.setWidgetSize(QSize(300, 200));
  dialog.resize(310, 210);
  EXPECT_EQ(dialog.widgetSize(), QSize(310, 210)) << "the current size, not the stored one";
  EXPECT_EQ(dialog.property("widgetSize").toSize(), QSize(310, 210));

  // With the remembered margin at 0, the inactive cue sets the size from the stored 300x200 plus
  // one pixel each way, giving 301x201. The active cue returns it to 300x200 even though it was
  // resized to 310x210 before.
  dialog.setMargin(0);
  dialog.updateMainMargin();
  cue(false);
  EXPECT_EQ(dialog.size(), QSize(301, 201));
  cue(true);
  EXPECT_EQ(dialog.size(), QSize(300, 200));

  // Without setModal(true) the active cue leaves the margin at 4.
  LumShellTipDlg modeless;
  modeless.setMargin(4);
  QMetaObject::invokeMethod(&modeless, "ncActiveSlot", Q_ARG(bool, true));
  EXPECT_EQ(modeless.margin(), 4) << "only a modal dialog shows the cue";
}

// close() emits dlgClose only. The close button instead emits dlgDestroy carrying the function
// name and also hides the dialog.
TEST(ShellTipDlg, CloseAndRejectSignals) {
  LumShellTipDlg dialog;
  dialog.setFunctionName("whiteboard");
  QSignalSpy closed(&dialog, &LumShellTipDlg::dlgClose);
  QSignalSpy destroyed(&dialog, &LumShellTipDlg::dlgDestroy);
  dialog.show();
  dialog.close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(destroyed.count(), 0);
  EXPECT_FALSE(dialog.isVisible());

  dialog.show();
  QTest::mouseClick(child(&dialog, "closeBtn"), Qt::LeftButton);
  ASSERT_EQ(destroyed.count(), 1);
  EXPECT_EQ(destroyed.at(0).at(0).toString(), "whiteboard");
  EXPECT_FALSE(dialog.isVisible());
}

// Makes the top 40 pixels, the title bar's height, the only points a press can drag from.
class MovableTipDlg : public LumShellTipDlg {
 protected:
  bool isMovablePos(QPoint pos) const override { return pos.y() < 40; }
};

// Each case starts where the previous one left the dialog. From (100,100) a drag of (30,20)
// reaches (130,120); a full screen width right clamps x to width-450. A huge negative drag clamps
// to (0,0), a full height down clamps y to height-242, and a press at y=100 leaves it there.
TEST(ShellTipDlg, DragStaysInsideTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  MovableTipDlg dialog;
  dialog.show();
  dialog.move(100, 100);
  // Press, move and release go straight to the dialog through sendEvent, so no window system
  // delivery or timing is involved; the move reports LeftButton as still held.
  auto drag = [&](QPoint local, QPoint by) {
    const QPoint global = dialog.mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    QMouseEvent move(QEvent::MouseMove, local + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + by, global + by, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
  };
  struct Case {
    QPoint local, by, expected;
  } cases[] = {
      {{50, 10}, {30, 20}, {130, 120}},
      {{50, 10}, {screen.width(), 0}, {screen.width() - 450, 120}},
      {{50, 10}, {-5000, -5000}, {0, 0}},
      {{50, 10}, {0, screen.height()}, {0, screen.height() - 242}},
      {{50, 100}, {40, 40}, {0, screen.height() - 242}},  // not a movable point
  };
  for (const Case& c : cases) {
    drag(c.local, c.by);
    EXPECT_EQ(dialog.pos(), c.expected);
  }
  // The base frame and the message dialog move nowhere.
  LumShellMessageTipDlg message;
  message.show();
  message.move(10, 10);
  const QPoint global = message.mapToGlobal(QPoint(20, 5));
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(20, 5), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&message, &press);
  // Only press and move are sent, and the position is read without a release.
  QMouseEvent move(QEvent::MouseMove, QPoint(60, 45), global + QPoint(40, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&message, &move);
  EXPECT_EQ(message.pos(), QPoint(10, 10));
}

// The table pairs each bit with one button: 1 close, 2 min, 4 max, 8 ok, 16 cancel. So 31 shows
// all five and 0 hides every one.
TEST(ShellMessageDlg, ButtonFlagsShowExactlyTheirButtons) {
  struct Case {
    int flags;
    bool close, min, max, ok, cancel;
  } cases[] = {
      {0, false, false, false, false, false},
      {8 | 16, false, false, false, true, true},
      {1 | 8, true, false, false, true, false},
      {31, true, true, true, true, true},
      {2 | 4, false, true, true, false, false},
  };
  // A new dialog per case keeps buttons shown by earlier flags from carrying over.
  for (const Case& c : cases) {
    LumShellMessageTipDlg dialog;
    dialog.setButton(Flags(c.flags));
    EXPECT_EQ(!child(&dialog, "closeBtn")->isHidden(), c.close) << c.flags;
    EXPECT_EQ(!child(&dialog, "minBtn")->isHidden(), c.min) << c.flags;
    EXPECT_EQ(!child(&dialog, "maxBtn")->isHidden(), c.max) << c.flags;
    EXPECT_EQ(!child(&dialog, "okButton")->isHidden(), c.ok) << c.flags;
    EXPECT_EQ(!child(&dialog, "cancelButton")->isHidden(), c.cancel) << c.flags;
  }
}

// Unset, ok returns 1 and cancel 0. A code set for ok and cancel is returned by either, a code set
// for cancel alone leaves ok at 1, and the close button and Escape return 0 whatever was set.
TEST(ShellMessageDlg, ReturnCodesOfTheButtons) {
  struct Case {
    const char* what;
    std::function<void(LumShellMessageTipDlg&)> setUp;
    const char* press;  // button object name, or "escape"
    int code;
  } cases[] = {
      {"ok unset", [](LumShellMessageTipDlg&) {}, "okButton", 1},
      {"cancel unset", [](LumShellMessageTipDlg&) {}, "cancelButton", 0},
      {"both set to 5, ok", [](LumShellMessageTipDlg& d) { d.setButtonCode(Flags(8 | 16), 5); }, "okButton", 5},
      {"both set to 5, cancel", [](LumShellMessageTipDlg& d) { d.setButtonCode(Flags(8 | 16), 5); }, "cancelButton", 5},
      {"cancel only set", [](LumShellMessageTipDlg& d) { d.setButtonCode(Flags(16), 7); }, "okButton", 1},
      {"close button", [](LumShellMessageTipDlg& d) { d.setButtonCode(Flags(8 | 16), 5); }, "closeBtn", 0},
      {"escape", [](LumShellMessageTipDlg& d) { d.setButtonCode(Flags(8 | 16), 5); }, "escape", 0},
  };
  for (const Case& c : cases) {
    LumShellMessageTipDlg dialog;
    dialog.setButton(Flags(1 | 8 | 16));
    c.setUp(dialog);
    const QString press = c.press;
    // Registered before exec() so the poll is already running when exec() starts its loop; the
    // action finds the button by name on the modal it is given.
    whenModalOpens([press](QWidget* modal) {
      if (press == "escape")
        QTest::keyClick(modal, Qt::Key_Escape);
      else
        QTest::mouseClick(modal->findChild<QWidget*>(press), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), c.code) << c.what;
  }
}

// Worked case: buttons 24 is 8|16, ok and cancel without close, and empty texts fall back to
// default captions. Ok returns 1 and cancel returns the given cancelCode 7. Buttons 25 adds the
// close button, which returns 0 despite cancelCode 3, and the warning box uses its own title.
TEST(ShellMessageDlg, MessageAndWarningBoxes) {
  struct Case {
    bool warning;
    int buttons;
    QString okText, cancelText;
    int cancelCode;
    const char* press;
    int code;
    QString title, shownOk, shownCancel;
  } cases[] = {
      {false, 24, "", "", 7, "okButton", 1, QString::fromUtf8("提示"), QString::fromUtf8("确定"), QString::fromUtf8("取消")},
      {false, 24, "", "", 7, "cancelButton", 7, QString::fromUtf8("提示"), QString::fromUtf8("确定"), QString::fromUtf8("取消")},
      {true, 25, QString::fromUtf8("重试"), QString::fromUtf8("退出"), 3, "closeBtn", 0, QString::fromUtf8("错误"),
       QString::fromUtf8("重试"), QString::fromUtf8("退出")},
      {true, 8, "", "", 3, "okButton", 1, QString::fromUtf8("错误"), QString::fromUtf8("确定"), QString::fromUtf8("取消")},
  };
  for (const Case& c : cases) {
    struct Seen {
      QString title, message, ok, cancel;
      bool closeShown = false, cancelShown = false;
    } seen;
    const QString press = c.press;
    // Everything is read while the box is open, because the static helpers build and discard the
    // dialog within the call. seen is captured by reference and filled before the click ends it.
    whenModalOpens([&seen, press](QWidget* modal) {
      seen.title = modal->findChild<QLabel*>("titleLeftTextLabel")->text();
      seen.message = modal->findChild<QLabel*>("messageLabel")->text();
      seen.ok = modal->findChild<QPushButton*>("okButton")->text();
      seen.cancel = modal->findChild<QPushButton*>("cancelButton")->text();
      seen.closeShown = modal->findChild<QWidget*>("closeBtn")->isVisible();
      seen.cancelShown = modal->findChild<QWidget*>("cancelButton")->isVisible();
      QTest::mouseClick(modal->findChild<QWidget*>(press), Qt::LeftButton);
    });
    const QString message = QString::fromUtf8("网络连接已断开");
    const int code = c.warning ? LumShellMessageTipDlg::showWarningBox(nullptr, message, c.buttons, c.okText, c.cancelText, c.cancelCode)
                               : LumShellMessageTipDlg::showMessageBox(nullptr, message, c.buttons, c.okText, c.cancelText, c.cancelCode);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.message, message);
    EXPECT_EQ(seen.ok, c.shownOk);
    EXPECT_EQ(seen.cancel, c.shownCancel);
    EXPECT_EQ(seen.closeShown, bool(c.buttons & 1));
    EXPECT_EQ(seen.cancelShown, bool(c.buttons & 16));
  }
}

// startMutexEffect on both XBaseDlg and LumShellTipDlg is expected to open a modal warning built
// from the title name, with ok and close shown but not cancel, parented to the dialog's own
// parent.
TEST(ShellMessageDlg, FunctionInUseWarnings) {
  QWidget owner;
  owner.show();
  for (int kind = 0; kind < 2; ++kind) {
    QString message;
    bool okOnly = false;
    whenModalOpens([&message, &okOnly, &owner](QWidget* modal) {
      message = modal->findChild<QLabel*>("messageLabel")->text();
      okOnly = modal->findChild<QWidget*>("okButton")->isVisible() && !modal->findChild<QWidget*>("cancelButton")->isVisible() &&
               modal->findChild<QWidget*>("closeBtn")->isVisible();
      EXPECT_EQ(modal->parentWidget(), &owner) << "the caller's parent";
      QTest::mouseClick(modal->findChild<QWidget*>("okButton"), Qt::LeftButton);
    });
    if (kind == 0) {
      // The checks after the branch rely on startMutexEffect not returning until the warning has
      // been closed by the click.
      XBaseDlg panel(&owner);
      panel.setTitleName(QString::fromUtf8("白板"));
      panel.startMutexEffect();
    } else {
      LumShellTipDlg tip(&owner);
      tip.setTitleName(QString::fromUtf8("白板"));
      tip.startMutexEffect();
    }
    EXPECT_EQ(message, QString::fromUtf8("白板使用中，请先关闭白板！"));
    EXPECT_TRUE(okOnly);
  }
}

// Setting a sub-title shows midTitleLabel and sets the title bar's CSS_Type to msg_title_bar,
// which turns the sampled title pixel from #f8f8f8 to white; the dialog then measures 350x220.
TEST(ShellMessageDlg, SubTitleTurnsTheTitleBarWhite) {
  LumShellMessageTipDlg dialog;
  dialog.SetTitleText(QString::fromUtf8("提示"));
  dialog.setMessage(QString::fromUtf8("确定要退出教室吗？"));
  dialog.setButton(Flags(1 | 8 | 16));
  dialog.show();
  QWidget* title = child(&dialog, "titleBarWidget");
  const QPoint spot = title->geometry().topLeft() + QPoint(title->width() / 2, 20);
  EXPECT_TRUE(pixels::near(pixels::grab(&dialog).pixelColor(spot), QColor("#f8f8f8")));
  EXPECT_TRUE(child(&dialog, "midTitleLabel")->isHidden());

  dialog.SetMidTitleText(QString::fromUtf8("温馨提示"));
  EXPECT_FALSE(child(&dialog, "midTitleLabel")->isHidden());
  EXPECT_EQ(title->property("CSS_Type").toString(), "msg_title_bar");
  EXPECT_TRUE(pixels::near(pixels::grab(&dialog).pixelColor(spot), QColor("#ffffff")));
  EXPECT_EQ(dialog.size(), QSize(350, 220));
}

// True when the layout draws every character of text with a real glyph of some font, none with the
// missing-glyph box (glyph 0).
bool drawnWithGlyphs(const QString& text, const QFont& font) {
  // Lays the text out as one line and walks every glyph run. glyphRuns() splits runs by font, so
  // characters taken from a fallback font are checked too; an empty text gives no runs and counts
  // as not drawn.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty()) return false;
  for (const QGlyphRun& run : runs) {
    for (quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return false;
    }
  }
  return true;
}

// Grabs the label empty and again with text at the same size. A pixel dark in the second grab but
// light in the first counts as stroke, and more than 40 such pixels are required.
TEST(ShellMessageDlg, ChineseTextsRenderAsGlyphs) {
  LumShellMessageTipDlg dialog;
  dialog.setButton(Flags(8 | 16));
  dialog.setButtonText(Flags(8), QString::fromUtf8("确定"));
  dialog.setButtonText(Flags(16), QString::fromUtf8("取消"));
  dialog.show();
  // A fixed message width and label height keep both grabs the same size, which the per-pixel
  // comparison and the size assertion need.
  dialog.setMessageWidth(300);
  auto* label = child<QLabel>(&dialog, "messageLabel");
  label->setFixedHeight(40);
  label->setText(QString());
  const QImage empty = label->grab().toImage();
  dialog.setMessage(QString::fromUtf8("老师已结束本节课"));
  // Lets the label repaint with the new text before the second grab.
  QApplication::processEvents();
  const QImage text = label->grab().toImage();
  ASSERT_EQ(empty.size(), text.size());
  int dark = 0;
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x)
      if (qGray(text.pixel(x, y)) < 128 && qGray(empty.pixel(x, y)) >= 128) ++dark;
  EXPECT_GT(dark, 40) << "the characters draw strokes";
  // Strokes alone also come from the boxes drawn for characters no font has: every character must be
  // drawn with a glyph of its own.
  EXPECT_TRUE(drawnWithGlyphs(label->text(), label->font()));
  const QString unknown = QString::fromUcs4(U"\U000F0000\U000F0001");  // private use: no font draws these
  EXPECT_FALSE(drawnWithGlyphs(unknown, label->font()));
}

// The desktop's opener: what a start of it was asked to open, in the order of the texts.
std::vector<std::string> sortedOpened(const lumtest::ListingProgram& opener) {
  // Starts run concurrently and may record in any order, so the arguments of all recorded starts
  // are pooled and sorted, and only that sorted list is compared.
  std::vector<std::string> opened;
  for (const auto& listing : opener.listings()) {
    opened.insert(opened.end(), listing.arguments.begin(), listing.arguments.end());
  }
  std::sort(opened.begin(), opened.end());
  return opened;
}

// Links go to the desktop's opener ("xdg-open", here a stand-in that writes what it got), which holds
// none of this process's descriptors but /dev/null as its standard streams.
TEST(ShellMessageDlg, LinksOpenOnlyWebAddresses) {
  // ListingProgram sets up a program under xdg-open's name in the temporary home that records each
  // start. held is a file opened in this process that a start must not inherit; both must be ready
  // before any case runs.
  lumtest::ListingProgram opener("xdg-open", lumtest::tempHome() + "/opener");
  ASSERT_TRUE(opener.ready());
  lumtest::HeldAcrossExec held(lumtest::tempHome() + "/held-by-the-dialog.txt");
  ASSERT_TRUE(held.held());

  // Only http and https links with a host are expected to open, whatever the scheme's case. File
  // URLs, bare paths, other schemes, a missing host and the empty string are refused.
  struct Case {
    const char* link;
    bool opens;
  } cases[] = {
      {"https://www.example.com/help?x=1", true},
      {"http://example.com", true},
      {"HTTPS://example.com/a", true},
      {"file:///usr/bin/xterm", false},
      {"file:///home/user/secret.txt", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"ftp://example.com/x", false},
      {"javascript:alert(1)", false},
      {"smb://host/share/run.exe", false},
      {"mailto:a@b.c", false},
      {"data:text/html,<b>x</b>", false},
      {"customapp://run?cmd=calc", false},
      {"http:///no-host", false},
      {"", false},
  };
  LumShellMessageTipDlg dialog;
  auto* label = child<QLabel>(&dialog, "messageLabel");
  auto* mid = child<QLabel>(&dialog, "midTitleLabel");
  // Both labels keep openExternalLinks off, so a link reaches the opener only through
  // linkActivated and the dialog's own handling of it.
  EXPECT_FALSE(label->openExternalLinks());
  EXPECT_FALSE(mid->openExternalLinks());
  // Each start writes a while after it, so a case waits for its own and sees the others' so far.
  std::vector<std::string> expected;
  // Pumps events until at least as many listings as expected entries have arrived; the returned
  // flag shows whether that happened in time.
  auto allArrived = [&] { return lumtest::processEventsUntil([&] { return opener.listings().size() >= size_t(expected.size()); }); };
  for (const Case& c : cases) {
    EXPECT_EQ(LumShellMessageTipDlg::openLink(QUrl(c.link)), c.opens) << c.link;
    emit label->linkActivated(QString::fromUtf8(c.link));
    emit mid->linkActivated(QString::fromUtf8(c.link));
    // An opening link adds three expected arguments, one each for the direct openLink call and the
    // two emitted signals, in the fully encoded form the opener receives.
    for (int i = 0; c.opens && i < 3; ++i) expected.push_back(QUrl(c.link).toString(QUrl::FullyEncoded).toStdString());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(allArrived()) << c.link;
    EXPECT_EQ(sortedOpened(opener), expected) << c.link;
  }

  // A real click on a link in the message.
  dialog.setMessage("<a href=\"file:///usr/bin/xterm\">xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx</a>");
  dialog.show();
  QSignalSpy activated(label, &QLabel::linkActivated);
  // The file link is clicked and activates the label, yet adds nothing to expected; the https link
  // clicked next adds exactly one argument.
  QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
  EXPECT_EQ(activated.count(), 1);
  dialog.setMessage("<a href=\"https://example.com/\">xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx</a>");
  QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
  expected.push_back("https://example.com/");
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(allArrived());
  EXPECT_EQ(sortedOpened(opener), expected);

  // Every start got exactly one argument and inherited only the detached standard streams, so held
  // never reached it.
  for (const auto& listing : opener.listings()) {
    EXPECT_EQ(listing.arguments.size(), 1u);
    EXPECT_EQ(listing.descriptors, lumtest::detachedStreams());
  }
}

}  // namespace


// The render of the corner marks, the round progress bar, the frame animations and the spinner.

#include "renderwidgets.h"

#include "events.h"
#include "testpictures.h"
#include "widgetkit/qroundprogressbar.h"
#include "widgetkit/xcornermark.h"
#include "widgetkit/xframeanimations.h"
#include "widgetkit/xshadows.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace renderwidgets {

// Renders two rows: corner marks at several counts plus one caught mid-roll, and task cards with a
// mark on each corner plus one hovered card with its tip.
void renderCornerMarks(const SkinPictures& skin) {
  const QStringList badges = {skin.filePath("badge_1.png"), skin.filePath("badge_2.png"), skin.filePath("badge_3.png")};
  {
    QList<QPair<QString, QImage>> cells;
    for (int count : {3, 12, 250}) {
      XCornerMark mark;
      mark.setImageList(badges);
      // The count is passed by calling numberChanged directly. Each grab is enlarged to three
      // times the widget's size so the small badges can be read.
      mark.numberChanged(count);
      cells << qMakePair(QStringLiteral("count %1").arg(count), grabbed(&mark).scaled(mark.size() * 3));
    }
    XCornerMark rolling;
    rolling.setImageList(badges);
    rolling.numberChanged(3);
    // The second count starts the animation named "rollAnimation", which is looked up by object
    // name.
    rolling.numberChanged(7);
    auto* roll = rolling.findChild<QPropertyAnimation*>("rollAnimation");
    // Pausing and setting 250 ms fixes a frame halfway into the roll. The animation is stopped
    // after the grab.
    roll->pause();
    roll->setCurrentTime(250);
    cells << qMakePair(QString("3 rolling to 7, at 250 ms"), grabbed(&rolling).scaled(rolling.size() * 3));
    roll->stop();
    saveRow("cornermark_counts", cells);
  }
  {
    QList<QPair<QString, QImage>> cells;
    const struct {
      Qt::Alignment side;
      int count;
      const char* caption;
    } sides[] = {{Qt::AlignTop | Qt::AlignRight, 5, "top right, 5"},
                 {Qt::AlignTop | Qt::AlignLeft, 12, "top left, 12"},
                 {Qt::AlignBottom | Qt::AlignRight, 120, "bottom right, 99+"},
                 {Qt::AlignBottom | Qt::AlignLeft, 0, "bottom left, 0"}};
    for (const auto& s : sides) {
      XTaskCard card(skin.filePath("taskcard.png"));
      card.move(300, 200);
      auto* mark = new XCornerMark();
      // The mark is created without a parent, so this owner deletes it at the end of each pass. It
      // is declared after the card, so it goes first.
      std::unique_ptr<XCornerMark> owner(mark);
      mark->setImageList(badges);
      card.setCornerMask(mark, s.side);
      // The count reaches the mark through the card's signal. processEvents then lets any queued
      // updates run before the grab.
      emit card.sigChangeNumber(s.count);
      QApplication::processEvents();
      cells << qMakePair(QString(s.caption), composed(&card, {mark}, QMargins(32, 24, 32, 24)));
    }
    {
      XTaskCard card(skin.filePath("taskcard.png"));
      card.setProperty("toolTipImg", "/taskcard_tip");
      card.move(300, 200);
      auto* mark = new XCornerMark();
      std::unique_ptr<XCornerMark> owner(mark);
      mark->setImageList(badges);
      card.setCornerMask(mark, Qt::AlignTop | Qt::AlignRight);
      emit card.sigChangeNumber(3);
      events::hover(&card, true);
      QWidget* tip = nullptr;
      // The tip is found among the top-level windows by name and visibility. If none matches, tip
      // stays nullptr.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "taskCardTip" && w->isVisible()) tip = w;
      // The bottom margin of 56, instead of 24, leaves room for the tip below the card.
      cells << qMakePair(QString("hovered: the tip below"), composed(&card, {mark, tip}, QMargins(32, 24, 32, 56)));
      events::hover(&card, false);
    }
    saveRow("taskcard", cells);
  }
}

// Renders six 166 px round bars covering the ring, pie and arc styles.
void renderRoundProgress() {
  QList<QPair<QString, QImage>> cells;
  const struct {
    QRoundProgressBar::BarStyle style;
    double value;
    bool colours;
    const char* caption;
  } bars[] = {{QRoundProgressBar::BarRing, 57, true, "ring, 57 of 100"},
              {QRoundProgressBar::BarRing, 90, false, "ring, 90"},
              {QRoundProgressBar::BarPie, 25, true, "pie, 25"},
              {QRoundProgressBar::BarArc, 30, false, "arc, 30"},
              {QRoundProgressBar::BarArc, 0, false, "arc at the minimum"},
              {QRoundProgressBar::BarArc, 100, false, "arc at the maximum"}};
  for (const auto& b : bars) {
    QRoundProgressBar bar;
    bar.resize(166, 166);
    bar.setBarStyle(b.style);
    // Only the flagged rows get the two-stop green to orange data colours.
    if (b.colours) bar.setDataColors({{0.0, QColor(0x4c, 0xc7, 0x60)}, {1.0, QColor(0xfa, 0xa2, 0x2b)}});
    // Arc bars get 12 px outline and data pens.
    if (b.style == QRoundProgressBar::BarArc) {
      bar.setOutlinePenWidth(12);
      bar.setDataPenWidth(12);
    }
    bar.setValue(b.value);
    cells << qMakePair(QString(b.caption), grabbed(&bar));
  }
  saveRow("roundprogressbar", cells);
}

// Frame files go below the application folder's "resources", where the animation reads them.
void renderFrameAnimations() {
  // Eight frames, hop_000 to hop_007, are written below the resource folder for both animations to
  // read.
  testpictures::ResourceFolder folder;
  const int last = 7;
  for (int i = 0; i <= last; ++i) {
    QImage frame(120, 90, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // t runs from 0 to 1 across the frames. The ball moves right by 80 px in total.
    const double t = double(i) / last;
    // 240·t·(1−t) is 0 at the first and last frame and peaks at 60 at t = 0.5. For example, frame
    // 3 gives t ≈ 0.43 and a height of about 59.
    const double height = 60 * 4 * t * (1 - t);  // a hop
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(10 + 80 * t, 76, 24, 6));
    p.setBrush(QColor(0xfa, 0xa2, 0x2b));
    p.drawEllipse(QRectF(10 + 80 * t, 52 - height, 24, 24));
    p.setPen(QColor(0x29, 0x2e, 0x33));
    // The frame number is zero-padded to three digits, e.g. 7 becomes "007", matching the file
    // name.
    p.drawText(QRectF(0, 0, 118, 14), Qt::AlignRight, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    p.end();
    // The "hop" subfolder is created before the save.
    const QString file = folder.filePath(QStringLiteral("hop/hop_%1.png").arg(i, 3, 10, QLatin1Char('0')));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!frame.save(file)) std::fprintf(stderr, "renderwidgets: cannot write %s\n", qPrintable(file));
  }
  {
    xSequenceFrame frames;
    // The animation lives on the stack, so closing it must not also delete it.
    frames.setAttribute(Qt::WA_DeleteOnClose, false);
    // The path is the prefix the animation adds frame numbers to. The maximum count is the last
    // index, 7.
    frames.setImagePath(folder.prefix() + "hop/hop_");
    frames.setMaxImageCount(last);
    frames.setTime(60000);  // ticked here, not by the clock
    frames.setSize(120, 90);
    frames.start();
    // The frame timer is found by object name. Each pass grabs and then fires its timeout
    // directly, giving eight cells labelled by frameIndex().
    auto* timer = frames.findChild<QTimer*>("frameTimer");
    QList<QPair<QString, QImage>> cells;
    for (int i = 0; i <= last; ++i) {
      cells << qMakePair(QStringLiteral("frame %1").arg(frames.frameIndex()), grabbed(&frames));
      QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }
    frames.onStop();
    saveRow("sequenceframe", cells);
  }
  {
    auto window = classroomWindow(QSize(420, 260));
    auto* frames = new xSequenceFrame(window.get());
    frames->setImagePath(folder.prefix() + "hop/hop_");
    frames->setMaxImageCount(last);
    frames->setTime(60000);
    frames->setSize(120, 90);
    // The shade is given the window's geometry.
    frames->setShadowWindow(window->geometry());
    frames->start();
    // Two direct timeouts move the animation two frames ahead before the capture.
    QMetaObject::invokeMethod(frames->findChild<QTimer*>("frameTimer"), "timeout", Qt::DirectConnection);
    QMetaObject::invokeMethod(frames->findChild<QTimer*>("frameTimer"), "timeout", Qt::DirectConnection);
    QApplication::processEvents();
    saveRow("sequenceframe_shade", {qMakePair(QString("frame 2 over the shade"), composed(window.get(), {frames->shadeWindow()}))});
    frames->onStop();  // the shade closes and takes the animation along
    // The deferred deletions run now, before the window is destroyed at the end of the block.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Renders five cells of the spinner. Each is labelled with angle() before the rotation timer,
// found by name, is fired directly once.
void renderSpinner() {
  XPicAnimWidget spinner;
  spinner.setInfo("/ic_jz", 80);
  spinner.showAnim();
  auto* timer = spinner.findChild<QTimer*>("rotationTimer");
  QList<QPair<QString, QImage>> cells;
  for (int step = 0; step <= 4; ++step) {
    cells << qMakePair(QStringLiteral("%1 degrees").arg(spinner.angle()), grabbed(&spinner));
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  }
  spinner.hideAnim();
  saveRow("picanimwidget", cells);
}

}  // namespace renderwidgets

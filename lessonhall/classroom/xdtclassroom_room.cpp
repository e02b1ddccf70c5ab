// The room screen of the classroom window: the student seats under the courseware page, a student's
// tile going up onto the stage, the teacher's tile over the page, and the help pop-up.
#include "xdtclassroom.h"

#include "comfunction.h"
#include "logline.h"
#include "xbottomwidget.h"
#include "xclasshelpwidget.h"
#include "xglobaldata.h"
#include "xstudentvideobg.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include <widgetkit/widgetkit.h>

#include <QGuiApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

namespace {

constexpr int kSeatCount = 6;


}  // namespace

XClassHelpWidget* XDTClassRoom::classHelpWidget() const { return m_classHelp; }

QWidget* XDTClassRoom::coursewarePage() const {
  if (!ui.horizontalLayout_4) return nullptr;
  for (int index = 0; index < ui.horizontalLayout_4->count(); ++index) {
    if (QWidget* page = ui.horizontalLayout_4->itemAt(index)->widget()) return page;
  }
  return nullptr;
}

void XDTClassRoom::resizeEvent(QResizeEvent* event) {
  XGlobalData::instance()->windowHeight = height();
  XGlobalData::instance()->windowWidth = width();
  layoutSeats();
  QFrame::resizeEvent(event);
}

// The seats sit in a row below the title and the page, the first one 66 design pixels from the left.
void XDTClassRoom::layoutSeats() {
  m_seatPoints.clear();
  QSize seat(192, 108);
  seat.scale(static_cast<int>(ComFunction::scaledWidth(192)), static_cast<int>(ComFunction::scaledHeight(108)),
             Qt::KeepAspectRatio);
  XGlobalData::instance()->videoTileWidth = seat.width();
  XGlobalData::instance()->videoTileHeight = seat.height();
  const QPoint origin = mapToGlobal(
      QPoint(66, static_cast<int>(ComFunction::scaledHeight(560) + ComFunction::scaledHeight(40) +
                                  ComFunction::scaledHeight(8) + 0.5)));
  for (int index = 0; index < kSeatCount; ++index) {
    const double x = ComFunction::scaledWidth(origin.x()) + index * seat.width() + index * ComFunction::scaledWidth(16);
    m_seatPoints.append(QPoint(static_cast<int>(x + 0.5), origin.y()));
  }
}

void XDTClassRoom::showEvent(QShowEvent* event) {
  setAttribute(Qt::WA_Mapped);
  if (m_bottomWidget) takeSeats(m_bottomWidget->seatRects(), m_bottomWidget->seatTiles());
  QFrame::showEvent(event);
}

void XDTClassRoom::takeSeats(const QList<QRect>& seatRects, const QList<XStudentVideoBG*>& backgrounds) {
  if (!XGlobalData::instance()->getMediaSdkInfo().duplexMode || !m_videoWndMgr) return;
  // The tiles live inside the window, so their seats are taken relative to its top-left corner.
  const QPoint topLeft = geometry().topLeft();
  QList<QRect> rects;
  for (const QRect& rect : seatRects) rects.append(rect.translated(-topLeft));
  m_videoWndMgr->setSeatRects(rects);
  m_seatBackgrounds = backgrounds;
}

void XDTClassRoom::onStagePos(XVideoWnd* wnd, float posx, float posy, float sizex, float sizey) {
  const QWidget* page = coursewarePage();
  if (!wnd || !page) {
    LUM_LOG_WARNING("XDTClassRoom", "onStagePos", __LINE__) << "no tile or no courseware page for the stage";
    return;
  }
  const float x = static_cast<float>(page->width()) * posx + 0.5f;
  const float y = static_cast<float>(page->height()) * posy + 0.5f;
  const float w = static_cast<float>(page->width()) * sizex + 0.5f;
  const float h = static_cast<float>(page->height()) * sizey + 0.5f;
  const QPoint origin = page->mapToGlobal(QPoint(0, 0));
  wnd->setStageRect(origin.x() + static_cast<int>(x), origin.y() + static_cast<int>(y),
                    static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
  // One connection however often the stage moves before the door has closed.
  connect(wnd, &XVideoWnd::sigMovieEnd, this, &XDTClassRoom::movieEndSlot, Qt::UniqueConnection);
  wnd->playCloseDoorMovie();
}

void XDTClassRoom::movieEndSlot(bool bOpenDoor) {
  auto* wnd = qobject_cast<XVideoWnd*>(sender());
  if (!wnd) return;
  if (!bOpenDoor) {
    const int seat = wnd->position();
    if (seat >= 0 && seat < m_seatBackgrounds.size()) m_seatBackgrounds[seat]->showOverlay(true);
    wnd->raise();
    // The stage is kept in screen points; a tile inside the window is placed in its parent's, as the
    // seats are taken relative to the window.
    const QRect stage = wnd->stageRect();
    const QWidget* area = wnd->isWindow() ? nullptr : wnd->parentWidget();
    wnd->resize(stage.size());
    wnd->move(area ? area->mapFromGlobal(stage.topLeft()) : stage.topLeft());
    if (!m_videoWndMgr || m_videoWndMgr->isWndHidden()) {
      wnd->hide();
    } else {
      wnd->show();
      wnd->playOpenDoorMovie();
      wnd->raise();
    }
  }
  disconnect(wnd, &XVideoWnd::sigMovieEnd, this, &XDTClassRoom::movieEndSlot);
}

void XDTClassRoom::onDownStage(XVideoWnd* wnd) {
  if (!wnd) return;
  const int seat = wnd->position();
  if (seat < 0 || seat >= m_seatBackgrounds.size()) return;
  m_seatBackgrounds[seat]->showOverlay(false);
  wnd->playOpenDoorMovie();
}

// The point and size come in ten-thousandths of the courseware page.
void XDTClassRoom::onUpdateTeacherWndRect(XVideoWnd* wnd, QPoint pos, QSize size) {
  const QWidget* page = coursewarePage();
  if (!wnd || !page) {
    LUM_LOG_WARNING("XDTClassRoom", "onUpdateTeacherWndRect", __LINE__) << "no tile or no courseware page";
    return;
  }
  const double pageWidth = page->width();
  const double pageHeight = page->height();
  const int x = pos.x() < 0 ? 0 : static_cast<int>(std::ceil(pageWidth * pos.x() / 10000.0));
  const int y = pos.y() < 0 ? 0 : static_cast<int>(std::ceil(pageHeight * pos.y() / 10000.0));
  QSize tile(static_cast<int>(std::ceil(pageWidth * size.width() / 10000.0)),
             static_cast<int>(std::ceil(pageHeight * size.height() / 10000.0)));
  if (tile.width() == 0 || tile.height() == 0) tile = widgetkit::ratioScale(296, 222);
  QPoint origin = page->pos();
  if (origin.x() == 0) {
    const int desk = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().width() : 0;
    origin.setX((desk - widgetkit::smallRatioScale(1234)) / 2);
  }
  wnd->resize(tile);
  wnd->move(origin.x() + x, origin.y() + y + widgetkit::smallRatioScale(40));
  wnd->raise();
  // A playing courseware video stays in front. The tile goes right under the player, not to the bottom
  // of the window's children, where the page would cover it once the video closes.
  if (m_webVideoPlayer) {
    m_webVideoPlayer->raise();
    wnd->stackUnder(m_webVideoPlayer);
  }
}

void XDTClassRoom::onClassHelp(int x, int y) {
  if (m_classHelp) {
    m_classHelp->show();
    return;
  }
  m_classHelp = new XClassHelpWidget(this);
  m_classHelp->move(x - m_classHelp->width(), y + 20);
  m_classHelp->show();
  connect(m_classHelp, &XClassHelpWidget::reloadClassroom, this, &XDTClassRoom::reloadClassroom);
}

void XDTClassRoom::onBarrageSetting() {
  LUM_LOG_INFO("XDTClassRoom", "onBarrageSetting", __LINE__) << "onBarrageSetting";
  if (m_page) m_page->onRQBarrageState(QVariantMap());
}

// Reachable through the meta-object only; no signal is connected to them.
void XDTClassRoom::onReload() {}
void XDTClassRoom::onShowInterActWnd(QString) {}
void XDTClassRoom::onStartPen(QString, int) {}
void XDTClassRoom::onRecoverPageTurn() {}
void XDTClassRoom::onSendCloseVideo() {}

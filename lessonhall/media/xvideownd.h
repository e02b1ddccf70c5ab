#pragma once

#include "typeuid.h"
#include "xvideoframe.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class QMediaPlayer;
class QTimer;
class XBorderLabel;
class XImageButton;
class XLabel;
class XMeidaFactory;
class xSequenceFrame;

// One participant's video tile: the last picture scaled to cover the tile and cut in the centre, the
// default picture while no picture comes, the camera-off, covered and offline pictures, a bottom bar with
// the seat badge, the name and the microphone with its volume level, a bean counter at the top right,
// and the animations that play on and around the tile (door movies, bean rewards, answer barrage,
// praise). Muting another participant's tile stops receiving that participant's sound or picture;
// muting the own tile stops sending the microphone. In this student program the tile's buttons only
// show state. GUI thread only.
class XVideoWnd : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kNoVideoTimeoutMs = 6000;
  static constexpr int kFrameIntervalMs = 83;
  static constexpr int kMaxBeans = 99;
  static constexpr int kNameWidth = 65;

  XVideoWnd(QWidget* parent, bool teacherWnd);
  ~XVideoWnd() override;

  // --- Identity and placement.
  void setUid(type_uid uid) { m_uid = uid; }
  type_uid uid() const { return m_uid; }
  void setSelf(bool self) { m_bSelf = self; }
  bool isSelf() const { return m_bSelf; }
  void setTeacherWnd(bool b);
  bool isTeacherWnd() const { return m_bTeacherWnd; }
  void setPosition(int pos);
  int position() const { return m_position; }
  void setSeatPos(int x, int y) { m_seatPos = QPoint(x, y); }
  QPoint seatPos() const { return m_seatPos; }
  void setStageRect(int x, int y, int width, int height) { m_stageRect = QRect(x, y, width, height); }
  QRect stageRect() const { return m_stageRect; }
  // Keeps r unless it is null; answers whether it was null.
  bool setMoveArea(const QRect& r);
  QRect moveArea() const { return m_areaRect; }
  void restoreWndSize(bool inSeat);
  // No native view: the RTC products never draw into one, pictures come through setYUV and setImage.
  int viewHandle() const { return 0; }
  void setTitleText(const QString& text);
  QString titleText() const { return m_titleText; }
  void setUserName(const QString& name);
  QString userName() const { return m_name; }

  // --- Media state.
  void setAudioMuted(bool bMuted);
  void updateAudioMuted(bool bMuted);
  void setVideoMuted(bool bMuted);
  bool isAudioMuted() const;
  bool isVideoMuted() const;
  // 0..255 as the volume reports give it.
  void setVolume(int volume);
  void setOnline(bool online);
  bool isOnline() const { return m_bOnline; }
  void buttonEnabled(bool b);
  void setUserBeanNum(int n);
  int beanCount() const { return m_beanCount; }
  // Draws one I420 picture; the tile keeps neither the record nor its planes.
  void setYUV(XVideoFrame& frame);
  void setImage(const QImage& image);

  // --- Animations.
  void playCloseDoorMovie();
  void playOpenDoorMovie();
  void beanBulletMovie(int answerType, int add);
  void thumBupMovie(int index);

  // --- What the tile shows, for its owner and its tests.
  bool showsDefault() const { return m_bShowDefault; }
  bool hasVideoStream() const { return m_bHasVideoStream; }
  bool isShelter() const { return m_bShelter; }
  bool isCameraMuted() const { return m_bCameraMuted; }
  QImage frameImage() const { return m_frameImage; }
  QSize lastFrameSize() const { return QSize(m_lastWidth, m_lastHeight); }

  // The RTC calls go to this facade instead of the program's (tests); null: the program's.
  void setMediaFacade(XMeidaFactory* facade) { m_pMedia = facade; }

  // Where a picture of frameSize lands on a tile of tileSize: the size it would be scaled to so that it
  // covers the tile, the visible rectangle of that, centred, and the picture's own pixels that hold the
  // visible part (edges rounded to the nearest pixel, at least one pixel). Only that part is scaled, to
  // the tile's size, so no picture of any shape needs a buffer of the covering size. An empty result for
  // a zero size or a covering size beyond the int range.
  struct CoverCrop {
    QSize scaled;
    QRect visible;
    QRect source;
    bool isValid() const { return !scaled.isEmpty(); }
  };
  static CoverCrop coverCrop(const QSize& frameSize, const QSize& tileSize);

 signals:
  void sigMovieEnd(bool bOpenDoorMovie);

 public slots:
  void openCloseDoorMovieEndSlot();
  void freshBtnPos();
  void muteCamera(bool bMuted);
  void muteAudio(bool bMuted);
  void onBeanButtonClicked();
  void onPlayerBeanCount(int count, int total = -1);
  void onbShowShelter(bool bShow);
  void onShowDefalutPix();
  void onCameraImageChecked(bool checked);
  void onMicImageChecked(bool checked);
  void onPlayerAllBeanCount(int count, int total = -1);
  void onPlayerAllBeanCountLoop(int count, int total);
  void setTeacherWndMinSize(int width, int height);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void initUI();
  void initDefaultPixmap();
  void scaleDefaultPixmap();
  void paintContent();
  bool isContentClickTarget(QObject* watched) const;
  XMeidaFactory* media() const;
  void setVolumeLevel(int level);
  void prepareBeanSound();
  xSequenceFrame* makeOwnWindowAnimation(int width, int height, int lastFrame, const QString& prefix);
  void startBeanAnimation(xSequenceFrame* animation, const QPoint& offsetFromBeanButton);
  void playDoorMovie(int lastFrame, int kind, bool opening);

  type_uid m_uid = 0;
  bool m_bTeacherWnd = false;
  bool m_bSelf = false;
  bool m_bOnline = true;
  bool m_bShowDefault = true;
  bool m_bHasVideoStream = true;
  bool m_bShelter = false;
  bool m_bCameraMuted = false;
  int m_position = 0;
  QPoint m_seatPos{-1, -1};
  QRect m_stageRect;
  QRect m_areaRect;
  int m_lastWidth = 0;
  int m_lastHeight = 0;
  int m_beanCount = 0;
  QString m_name;
  QString m_titleText;
  QPixmap m_defaultPixmap;
  QPixmap m_scaledDefaultPixmap;
  QImage m_frameImage;
  // The next I420 picture is converted here and swapped with the frame image once libyuv took it, so a
  // refused conversion leaves the shown picture; both are the tile's size and reused while it stays.
  QImage m_nextFrameImage;
  bool m_bLastDoorMovieOpening = true;
  XMeidaFactory* m_pMedia = nullptr;

  XBorderLabel* m_pSeatBackground = nullptr;
  XBorderLabel* m_pOfflinePicture = nullptr;
  QLabel* m_pContent = nullptr;
  XBorderLabel* m_pCameraOffPicture = nullptr;
  XBorderLabel* m_pShelterPicture = nullptr;
  QWidget* m_pBeanPill = nullptr;
  XImageButton* m_pBeanButton = nullptr;
  QLabel* m_pBeanCountLabel = nullptr;
  QWidget* m_pBottomBar = nullptr;
  XBorderLabel* m_pSeatBadge = nullptr;
  QWidget* m_pNameRow = nullptr;
  QLabel* m_pTitleLabel = nullptr;
  QLabel* m_pSeparatorLabel = nullptr;
  XLabel* m_pNameLabel = nullptr;
  QWidget* m_pMicGroup = nullptr;
  XImageButton* m_pCameraButton = nullptr;
  XImageButton* m_pMicButton = nullptr;
  XBorderLabel* m_pVolumeIcon = nullptr;
  xSequenceFrame* m_pDoorMovie = nullptr;
  QTimer* m_pNoVideoTimer = nullptr;
  QMediaPlayer* m_pBeanSound = nullptr;
  QMediaPlayer* m_pStageSound = nullptr;
};

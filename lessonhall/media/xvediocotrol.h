#pragma once

#include <QWidget>

class QLabel;
class XMeidaFactory;
class xMicrophoneButton;
class xSwitchButton;

// An overlay bar meant to lie over a video picture: name, raised hand, beans, microphone, camera and pen.
// Nothing in the classroom shows one (the video tiles carry their own bars); the constructor builds only
// the widget, and the full or the small layout is built on request.
class XVedioCotrol : public QWidget {
  Q_OBJECT

 public:
  explicit XVedioCotrol(QWidget* parent = nullptr);
  ~XVedioCotrol() override;

  // Pen and beans on top, the name (with camera and microphone for a teacher) below.
  void buildFullBar();
  // The microphone on top, the name (with the camera for a teacher) below; the camera button is checked
  // while the RTC product reports video enabled (media: the program's facade when null).
  void buildSmallBar(XMeidaFactory* media = nullptr);

  QLabel* nameLabel() const { return m_pNameLabel; }
  QLabel* raiseHandLabel() const { return m_pRaiseHandLabel; }
  QWidget* beanBox() const { return m_pBeanBox; }
  xSwitchButton* beanButton() const { return m_pBeanButton; }
  QLabel* beanCountLabel() const { return m_pBeanCountLabel; }
  xMicrophoneButton* microphoneButton() const { return m_pMicButton; }
  xSwitchButton* cameraButton() const { return m_pCameraButton; }
  xSwitchButton* penButton() const { return m_pPenButton; }

 private:
  void makeNameLabel();
  void makeCameraButton();
  void makeMicrophoneButton();

  QLabel* m_pNameLabel = nullptr;
  QLabel* m_pRaiseHandLabel = nullptr;
  QWidget* m_pBeanBox = nullptr;
  xSwitchButton* m_pBeanButton = nullptr;
  QLabel* m_pBeanCountLabel = nullptr;
  xMicrophoneButton* m_pMicButton = nullptr;
  xSwitchButton* m_pCameraButton = nullptr;
  xSwitchButton* m_pPenButton = nullptr;
};

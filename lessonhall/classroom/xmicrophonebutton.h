#pragma once

#include <QPushButton>

// The microphone toggle: checked while the microphone is off; while it is on, a bar at the bottom of the
// glyph rises with the volume (0..255; louder reports count as 255).
class xMicrophoneButton : public QPushButton {
  Q_OBJECT

 public:
  explicit xMicrophoneButton(QWidget* parent = nullptr);
  ~xMicrophoneButton() override;

  void setVolume(int volume);
  int volume() const { return m_volume; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_volume = 0;
};

#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;

namespace lobby {

// A dark translucent cover over the screen with one framed content widget in its middle.
class CShadeWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CShadeWidget(QWidget* parent = nullptr);

  // Fixes the frame to w x h and shows content centred in it.
  void showContent(QWidget* content, int w, int h);
  // Shows content at the frame's top-left, the frame sized to it, the cover over the parent's geometry;
  // the previous content is let go. A null content hides the frame.
  void showContent(QWidget* content);
  // The frame takes the new size; the content moves to its top-left.
  void resizeFrame(int w, int h);
  // Shows content in the frame with the cover opaque.
  void showOpaque(QWidget* content);

  QFrame* frame() const { return m_frame; }
  QWidget* content() const { return m_content; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeContent(QWidget* content, int x, int y);
  void styleFrameFrom(QWidget* content);

  QFrame* m_frame = nullptr;
  QPointer<QWidget> m_content;
};

}  // namespace lobby

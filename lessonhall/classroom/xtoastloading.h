#pragma once

#include <widgetkit/xdialogbases.h>

class QHBoxLayout;
class QLabel;
class QWidget;

// A dark rounded toast with an animation above its text, while the room waits for something.
class XToastLoading : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XToastLoading(QWidget* parent = nullptr);

  void setText(const QString& text);
  // Puts animation into the holder at its top-left; both become visible.
  void setAnimation(QWidget* animation);

  QLabel* textLabel() const { return m_text; }
  QWidget* animationHolder() const { return m_holder; }

 private:
  QLabel* m_text = nullptr;
  QWidget* m_holder = nullptr;
  QHBoxLayout* m_holderLayout = nullptr;
};

// The same toast with text only, while a connect-mic invitation is being joined.
class XConnectmicLoading : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XConnectmicLoading(QWidget* parent = nullptr);

  void setText(const QString& text);
  QLabel* textLabel() const { return m_text; }

 private:
  QLabel* m_text = nullptr;
};

#pragma once

#include "widgetkit/ximagebuttons.h"

// A checkable image button whose looks (normal, hovered, pressed, checked ...) come from one image name.
class xSwitchButton : public XImageButton {
  Q_OBJECT

 public:
  explicit xSwitchButton(QWidget* parent = nullptr);
  ~xSwitchButton() override;

  void setImageName(const QString& name) { setImagePath(name); }
};

/*
 * Starts with an empty image, checkable, with a hand cursor.
 */
#include "xswitchbutton.h"

xSwitchButton::xSwitchButton(QWidget* parent) : XImageButton(QString(), parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
}

xSwitchButton::~xSwitchButton() = default;

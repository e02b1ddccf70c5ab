#pragma once

class QMouseEvent;
class QWidget;

// What the library's clickable pictures and labels share about the mouse: a left press is theirs, every
// other press goes to the parent, and a left release inside the widget is a click.
namespace clickrules {

// Accepts a left press and ignores every other one; tells whether it was a left press.
bool acceptLeftPress(QMouseEvent* event);

// Accepts a left release inside the widget and ignores every other release; tells whether it was one.
bool isClickRelease(QWidget* widget, QMouseEvent* event);

}  // namespace clickrules

#pragma once

class QString;
class QWidget;

// The modal warning that a function is already in use ("%1使用中，请先关闭%1！"), shared by the panel
// and the shell tip dialog.
void showFunctionInUseWarning(QWidget* parent, const QString& functionName);

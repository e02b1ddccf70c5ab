#pragma once

#include <QString>

// A toast text broken into lines, for the courseware page's and the window's toasts: the first of 16
// characters, each later one of 15.
QString breakToastText(QString text);

#pragma once

#include <QString>

// The courseware page's toast text broken into lines: the first of 16 characters, each later one of 15.
QString breakToastText(QString text);

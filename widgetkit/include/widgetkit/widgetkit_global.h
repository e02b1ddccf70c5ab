#pragma once

#include <QtGlobal>

// Classes and functions of the widget library that its users see.
#if defined(WIDGETKIT_LIBRARY)
#define WIDGETKIT_EXPORT Q_DECL_EXPORT
#else
#define WIDGETKIT_EXPORT Q_DECL_IMPORT
#endif

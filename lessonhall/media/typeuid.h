#pragma once

#include <QtGlobal>

// The 64-bit user id of the classroom's records; ids that arrive as 32-bit values (RTC callbacks,
// pictures) are used with a zero high half.
using type_uid = quint64;

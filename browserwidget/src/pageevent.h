#pragma once

#include <QVariantMap>

class XCefEvent;

// Puts the entries of the map, in key order, into the event as the properties a page takes: bool;
// int, unsigned int and QChar as int; unsigned 64-bit and double as double; text as UTF-8. Other values
// (signed 64-bit, lists, maps, invalid) are left out.
void fillPageEventProperties(XCefEvent& event, const QVariantMap& data);

#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>

class QNetworkRequest;

// The headers of the archive upload. The service hands out header texts "Name:value" to sign the
// storage request; they are set as sent (the value is not trimmed), in order, a later one replacing an
// earlier one of the same name. The storage's request line (a text beginning "PUT") is no header.
// Then the fixed browser headers replace any of the same name.
using RawHeaderList = QList<QPair<QByteArray, QByteArray>>;

RawHeaderList uploadHeaders(const QJsonArray& texts);

// Sets the headers on the request in list order.
void applyHeaders(QNetworkRequest& request, const RawHeaderList& headers);

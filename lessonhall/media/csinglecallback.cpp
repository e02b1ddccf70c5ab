/*
 * Turns two signalling callbacks into named events on the event bus, with their byte texts
 * converted to QStrings.
 */
#include "csinglecallback.h"

#include "geosobserverscheduler.h"

#include <QString>

#include <climits>

namespace {

QString latin1Text(const char* bytes, size_t size) {
  if (!bytes) return QString();
  // A null pointer gives an empty text. The length is capped at INT_MAX because
  // QString::fromLatin1 takes an int size.
  return QString::fromLatin1(bytes, int(qMin<size_t>(size, INT_MAX)));
}

}  // namespace

void CSingleCallBack::onChannelUserJoined(const char* account, size_t accountSize, uint32_t uid) {
  // The uid follows the account in the event's list as a uint.
  eosPublish("ChannelUserJoined", {latin1Text(account, accountSize), uint(uid)});
}

void CSingleCallBack::onMessageChannelReceive(const char* channel, size_t channelSize, const char* account,
                                              size_t accountSize, const char* message, size_t messageSize) {
  eosPublish("MessageChannelReceive",
             {latin1Text(channel, channelSize), latin1Text(account, accountSize), latin1Text(message, messageSize)});
}

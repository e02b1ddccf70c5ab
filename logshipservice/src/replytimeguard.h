#pragma once

class QNetworkReply;

// Ends a request that has stopped moving: when neither a byte was sent nor one received for idleMs,
// the reply is aborted and finishes with an error. A slow transfer that keeps moving is never cut by it.
// The guard lives and dies with the reply.
void guardAgainstIdleness(QNetworkReply* reply, int idleMs);

// Ends a request that is not over totalMs after it started, however it moves: a peer that sends a byte
// now and then could otherwise hold the request for ever. The reply finishes with an error.
void limitTotalTime(QNetworkReply* reply, int totalMs);

#pragma once

class QNetworkReply;

// Ends a request that has stopped moving: when neither a byte was sent nor one received for idleMs,
// the reply is aborted and finishes with an error. A slow transfer that keeps moving is never cut.
// The guard lives and dies with the reply.
void guardAgainstIdleness(QNetworkReply* reply, int idleMs);

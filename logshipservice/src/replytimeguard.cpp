/*
 * Attaches a single-shot timer to a network reply that aborts it: the idle timer restarts on each
 * sign of progress, while the total timer never restarts. Each timer is a child of the reply, so
 * it goes with it, and stopping on finished keeps a timer from aborting a reply that is already
 * over.
 */
#include "replytimeguard.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

void guardAgainstIdleness(QNetworkReply* reply, int idleMs) {
  if (!reply || idleMs <= 0) return;
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setInterval(idleMs);
  auto moved = [timer] { timer->start(); };
  QObject::connect(reply, &QNetworkReply::uploadProgress, timer, moved);
  QObject::connect(reply, &QNetworkReply::downloadProgress, timer, moved);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, moved);
  QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, idleMs] {
    qWarning("request idle for %d ms, given up: %s", idleMs, qPrintable(reply->url().toString(QUrl::RemoveQuery)));
    reply->abort();
  });
  // If the reply is already over when it is guarded, the timer is not started here.
  if (reply->isRunning()) timer->start();
}

void limitTotalTime(QNetworkReply* reply, int totalMs) {
  if (!reply || totalMs <= 0) return;
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setInterval(totalMs);
  QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, totalMs] {
    qWarning("request not over after %d ms, given up: %s", totalMs,
             qPrintable(reply->url().toString(QUrl::RemoveQuery)));
    reply->abort();
  });
  if (reply->isRunning()) timer->start();
}

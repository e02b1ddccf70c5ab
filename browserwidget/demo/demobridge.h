#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class BrowserWidget;

// What the demo's pages may call: an echo that answers the page's callback, a status line, and quitting
// the program.
class DemoBridge : public QObject {
  Q_OBJECT

 public:
  explicit DemoBridge(BrowserWidget* browser, QObject* parent = nullptr);

  int calls() const { return calls_; }

 signals:
  void status(QString text);

 public slots:
  // Answers the callback with the arguments it got (without "callback") and "echoed": true.
  void echo(QVariantMap arguments);
  // Shows the values the page passed.
  void setStatus(QVariantMap arguments);
  void setStatus(QVariantList values);
  // Ends the program from the event loop; page calls still queued are dropped with the window.
  void quitApp();

 private:
  BrowserWidget* browser_;
  int calls_ = 0;
};

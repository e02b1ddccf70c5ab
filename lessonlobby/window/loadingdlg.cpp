/*
 * Builds the process's one loading dialog: a centred label between two expanding spacers plays the
 * loading GIF inside a frameless, translucent window that stays on top. instance() makes it on the
 * first call, and the destructor clears the stored pointer so a later call builds a fresh one.
 * closeDialog() emits CloseShadeSignal before it closes.
 */
#include "loadingdlg.h"

#include "lobbypictures.h"

#include <widgetkit/xwindowshape.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace lobby {

loadingDlg* loadingDlg::s_instance = nullptr;

// Without a parent, the dialog is freed only when something deletes it; until then each call
// returns the same window.
loadingDlg* loadingDlg::instance() {
  if (!s_instance) s_instance = new loadingDlg();
  return s_instance;
}

loadingDlg::loadingDlg() : QWidget(nullptr) {
  lobbyInitPictures();
  setObjectName(QStringLiteral("loadingDlg"));
  resize(469, 484);
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(6);
  layout->setContentsMargins(11, 11, 11, 11);
  layout->addItem(new QSpacerItem(20, 50, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("label"));
  m_label->setAlignment(Qt::AlignCenter);
  m_label->setText(QCoreApplication::translate("loadingDlg", "TextLabel"));
  layout->addWidget(m_label);
  layout->addItem(new QSpacerItem(20, 49, QSizePolicy::Minimum, QSizePolicy::Expanding));
  setWindowTitle(QCoreApplication::translate("loadingDlg", "loadingDlg"));

  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground);
  XDrawnShape::follow(this);
  // The movie has the dialog as its parent, so it dies with the dialog; CacheAll keeps decoded
  // frames, so each loop after the first replays from memory.
  m_movie = new QMovie(QStringLiteral(":/lobbyloading/Resources/loading/loading.gif"), QByteArray(), this);
  m_movie->setCacheMode(QMovie::CacheAll);
  m_label->setMovie(m_movie);
  m_movie->start();
}

loadingDlg::~loadingDlg() {
  // The pointer is cleared only if it points here, so a later instance() builds a new dialog
  // instead of returning a deleted one.
  if (s_instance == this) s_instance = nullptr;
}

void loadingDlg::showDialog() { show(); }

void loadingDlg::closeDialog() {
  // The signal goes out while the dialog is still open, so its listeners act before the close.
  emit CloseShadeSignal();
  close();
}

}  // namespace lobby

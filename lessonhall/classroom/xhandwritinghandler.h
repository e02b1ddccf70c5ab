#pragma once

#include <QObject>
#include <QString>

// The student's handwriting on the courseware pages, one file per page in a folder of the lesson
// (handwriting folder + "/" + live id). Files that cannot be opened are skipped without a word.
class xHandWritingHandler : public QObject {
  Q_OBJECT

 public:
  // The folder of the current lesson; it is made when missing.
  explicit xHandWritingHandler(QObject* parent = nullptr);
  // The given lesson folder (made when missing).
  xHandWritingHandler(const QString& folder, QObject* parent);

  QString folder() const { return m_folder; }

  // Replaces the page's handwriting.
  void writePage(int page, const QString& text);
  // The page's handwriting; "" when none is stored or the file cannot be read.
  QString readPage(int page) const;
  void clearPage(int page);
  // Removes the lesson's whole folder; true when it is gone.
  bool clearAll();

 private:
  QString pageFile(int page) const;

  QString m_folder;
};

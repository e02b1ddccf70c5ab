#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The pictures style sheets name, for tests that check they are there.
namespace sheetpictures {

// What every "url(...)" of the sheet names, blanks and a pair of quotes around it taken off (a quoted
// name may hold brackets); an empty "url()" names nothing.
inline QStringList named(const QString& sheet) {
  QStringList pictures;
  int at = 0;
  for (;;) {
    const int open = sheet.indexOf(QLatin1String("url("), at, Qt::CaseInsensitive);
    if (open < 0) return pictures;
    int from = open + 4;
    while (from < sheet.size() && sheet.at(from).isSpace()) ++from;
    QString name;
    int close;
    if (from < sheet.size() && (sheet.at(from) == QLatin1Char('"') || sheet.at(from) == QLatin1Char('\''))) {
      const int quote = sheet.indexOf(sheet.at(from), from + 1);
      if (quote < 0) return pictures;
      name = sheet.mid(from + 1, quote - from - 1);
      close = sheet.indexOf(QLatin1Char(')'), quote);
    } else {
      close = sheet.indexOf(QLatin1Char(')'), from);
      name = sheet.mid(from, close < 0 ? -1 : close - from).trimmed();
    }
    if (!name.isEmpty()) pictures << name;
    if (close < 0) return pictures;
    at = close + 1;
  }
}

// The ones of them that are not there (a search-path name and a resource name are looked up as Qt
// does).
inline QStringList missing(const QString& sheet) {
  QStringList absent;
  for (const QString& name : named(sheet))
    if (!QFile::exists(name)) absent << name;
  return absent;
}

}  // namespace sheetpictures

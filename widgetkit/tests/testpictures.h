#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include "widgetkit/widgetkit.h"

#include <map>
#include <memory>

// Pictures the widget tests and the render tool write for themselves: solid PNG files and small
// animated GIF files.
namespace testpictures {

inline bool writePng(const QString& path, const QSize& size, const QColor& color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QDir().mkpath(QFileInfo(path).absolutePath());
  return image.save(path, "PNG");
}

inline QByteArray pngBytes(const QSize& size, const QColor& color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A GIF of frames of one size drawn with the four colours of palette (index per pixel), each shown for
// delay hundredths of a second, looping. The picture data is written with a clear code after every two
// pixels, so every code stays three bits wide and no compression table is needed.
inline QByteArray gifBytes(const QSize& size, const QVector<QColor>& palette, const QList<QVector<int>>& frames,
                           int delay = 10) {
  QByteArray out("GIF89a");
  auto word = [&out](int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
  };
  word(size.width());
  word(size.height());
  out.append(char(0x80 | 0x01));  // a global table of 4 colours
  out.append(char(0));
  out.append(char(0));
  for (int i = 0; i < 4; ++i) {
    const QColor c = i < palette.size() ? palette[i] : QColor(Qt::black);
    out.append(char(c.red()));
    out.append(char(c.green()));
    out.append(char(c.blue()));
  }
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (const QVector<int>& pixels : frames) {
    out.append("\x21\xF9\x04\x00", 4);
    word(delay);
    out.append(char(0));
    out.append(char(0));
    out.append(char(0x2C));
    word(0);
    word(0);
    word(size.width());
    word(size.height());
    out.append(char(0));
    out.append(char(2));  // minimum code size
    QByteArray data;
    quint32 buffer = 0;
    int bits = 0;
    auto code = [&](int c) {
      buffer |= quint32(c & 7) << bits;
      bits += 3;
      while (bits >= 8) {
        data.append(char(buffer & 0xFF));
        buffer >>= 8;
        bits -= 8;
      }
    };
    for (int i = 0; i < pixels.size(); ++i) {
      if (i % 2 == 0) code(4);  // clear
      code(pixels[i] & 3);
    }
    code(5);  // end
    if (bits > 0) data.append(char(buffer & 0xFF));
    for (int at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      out.append(char(block.size()));
      out.append(block);
    }
    out.append(char(0));
  }
  out.append(char(0x3B));
  return out;
}

// Frames of one colour index each.
inline QByteArray solidGif(const QSize& size, const QVector<QColor>& palette, const QVector<int>& frameColours,
                           int delay = 10) {
  QList<QVector<int>> frames;
  for (int colour : frameColours) frames << QVector<int>(size.width() * size.height(), colour);
  return gifBytes(size, palette, frames, delay);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One colour per picture state of the image widgets, so that a grabbed pixel tells which picture shows.
inline const std::map<QString, QColor>& stateColours() {
  static const std::map<QString, QColor> colours = {
      {"", QColor(220, 40, 40)},           {"hover", QColor(40, 200, 60)},  {"press", QColor(40, 60, 220)},
      {"disable", QColor(128, 128, 128)}, {"check", QColor(230, 210, 30)}, {"checkhover", QColor(200, 40, 200)},
      {"checkdisable", QColor(30, 200, 210)},
  };
  return colours;
}

inline QColor stateColour(const QString& state) {
  return stateColours().at(state);
}

// Pictures in a temporary folder that the settings singleton reaches through the search prefix "pics":
// image names become "pics:<name>[_<state>][@Nx].png". The settings go back to their defaults after.
class StatePictures {
 public:
  StatePictures() {
    QDir::setSearchPaths("pics", {m_dir.path()});
    widgetkit* k = widgetkit::instance();
    k->setSearchPrefix("pics");
    k->setSkin(QString());
    k->setImageSuffix("png");
    k->setImageMultiple(1);
    k->setCtrIsScale(false);
  }
  ~StatePictures() {
    widgetkit* k = widgetkit::instance();
    k->setSearchPrefix(QString());
    k->setImageSuffix(QString());
    k->setImageMultiple(1);
    k->setCtrIsScale(false);
    QDir::setSearchPaths("pics", {});
  }
  StatePictures(const StatePictures&) = delete;
  StatePictures& operator=(const StatePictures&) = delete;

  bool isValid() const { return m_dir.isValid(); }
  QString filePath(const QString& file) const { return m_dir.filePath(file); }
  // The file an image name reaches with the empty state, also for names that look like resource paths
  // (":/images/x" is the file ":/images/x.png" in the folder).
  QString fileOfName(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".png"); }

  // Writes the solid pictures of the listed states (every state when the list is empty).
  bool write(const QString& name, QStringList states = {}, const QSize& size = QSize(40, 20),
             const QString& density = QString()) {
    if (states.isEmpty())
      for (const auto& entry : stateColours()) states << entry.first;
    for (const QString& state : states) {
      const QString file = name + (state.isEmpty() ? QString() : "_" + state) + density + ".png";
      if (!writePng(m_dir.path() + QLatin1Char('/') + file, size, stateColour(state))) return false;
    }
    return true;
  }

 private:
  QTemporaryDir m_dir;
};

// A folder of its own below the application folder's "resources", where the frame animations read their
// files; removed afterwards (the "resources" folder stays, another test may be using it). prefix() reaches
// the folder from "resources".
class ResourceFolder {
 public:
  ResourceFolder() {
    const QString resources = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    // Another test may take an empty "resources" away between the two steps: then again.
    for (int attempt = 0; attempt < 5 && !isValid(); ++attempt) {
      QDir().mkpath(resources);
      m_dir = std::make_unique<QTemporaryDir>(resources + QStringLiteral("/frames-XXXXXX"));
    }
  }
  ResourceFolder(const ResourceFolder&) = delete;
  ResourceFolder& operator=(const ResourceFolder&) = delete;

  bool isValid() const { return m_dir && m_dir->isValid(); }
  QString prefix() const { return QLatin1Char('/') + QFileInfo(m_dir->path()).fileName() + QLatin1Char('/'); }
  QString filePath(const QString& file) const { return m_dir->filePath(file); }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

}  // namespace testpictures

#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>

// The widget library's process-wide settings: the skin, picture density and file suffix that turn a
// short image name into a resource or file path, the scaling of sizes drawn for a 1366 x 768 screen,
// and a few JSON text helpers. The first call of instance() applies the library's style sheet to the
// application, so the programs configure it once after their QApplication exists.
class WIDGETKIT_EXPORT widgetkit {
 public:
  static widgetkit* instance();

  widgetkit(const widgetkit& other) = default;
  widgetkit& operator=(const widgetkit& other) = default;

  void setSkin(const QString& skin) { m_skin = skin; }
  QString skin() const { return m_skin; }
  void setImageSuffix(const QString& suffix) { m_imageSuffix = suffix; }
  QString imageSuffix() const { return m_imageSuffix; }
  void setSearchPrefix(const QString& prefix) { m_searchPrefix = prefix; }
  QString searchPrefix() const { return m_searchPrefix; }
  // Stored as given; the scaling arithmetic counts a multiple below 1 as 1.
  void setImageMultiple(int multiple) { m_imageMultiple = multiple; }
  int imageMultiple() const { return m_imageMultiple; }
  void setCtrIsScale(bool scale) { m_ctrIsScale = scale; }
  bool ctrIsScale() const { return m_ctrIsScale; }
  void setBehaviorFilePath(const QString& path) { m_behaviorFilePath = path; }
  QString behaviorFilePath() const { return m_behaviorFilePath; }

  // "resources:young/button_qd_hover@2x.png" for ("/button_qd", "hover") with the programs' settings.
  QString generateImageUrl(const QString& name, const QString& state) const;
  // Absolute paths below the application directory's "resources" folder.
  QString generateCustomImageUrl(const QString& name, const QString& state, bool useScale, int multiple) const;
  QString generateCustomImageUrl2(const QString& name, const QString& state, bool useSingleton, int multiple) const;
  QString generateGifUrl(const QString& name, const QString& state, bool useScale, int multiple) const;
  QString generateFileUrl(const QString& name) const;
  // A picture a widget was asked to show and that is not there shows as nothing, silently: this says
  // so in the log ("[widgetkit] no picture " and the path), once per call.
  static void reportMissingPicture(const QString& path);

  // Sizes drawn for 1366 x 728 available pixels, scaled to the primary screen's available area
  // (0 without a screen).
  static double widthByScreen(int value);
  static double heightByScreen(int value);
  int imageWidthByScreen(int value) const;
  int imageHeightByScreen(int value) const;
  static QSize ratioScale(int width, int height);
  static int smallRatioScale(int value);
  static int screenAvailableWidth();
  static int screenAvailableHeight();

  static QJsonArray getJsonArrayFromString(QString text);
  static QJsonObject getJsonObjectFromString(QString text);
  static QString getStringFromJsonArray(const QJsonArray& array);
  static QString getStringFromJsonObject(const QJsonObject& object);

 private:
  widgetkit();

  QString m_behaviorFilePath;
  bool m_ctrIsScale = false;
  int m_imageMultiple = 1;
  QString m_imageSuffix;
  QString m_searchPrefix;
  QString m_skin;
};

/*
 * Provides a process-wide widgetkit singleton that applies the library's style sheet to the
 * QApplication once. It builds image and file paths from the skin, prefix, state, density multiple
 * and suffix settings. It forwards screen-scaling queries to the primary XScreenScale and converts
 * between JSON text and Qt JSON values. The style sheet needs a QApplication: until one exists,
 * each instance() call tries again, and only the first failure is logged. The path builders only
 * join strings together.
 */
#include "widgetkit/widgetkit.h"

#include "widgetkit/xscreenscale.h"
#include "platform/outsidejson.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>

namespace {

const char kStyleSheetResource[] = ":/qss/lumshelltipdlgs";

// The style sheet reaches the application once; a singleton made before the application object waits
// for it and applies the sheet on a later instance() call.
bool g_styleSheetApplied = false;

// The sheet is stored as UTF-8 with a byte-order mark. Read as one character per byte, the mark would
// turn into three characters before the first rule and Qt would reject the whole sheet, so it is read
// as UTF-8 and the mark is dropped.
QString libraryStyleSheet() {
  QFile file(QString::fromLatin1(kStyleSheetResource));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QByteArray bytes = file.readAll();
  // Anything after an embedded NUL byte is cut off before decoding.
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  return QString::fromUtf8(bytes);
}

void applyStyleSheetOnce() {
  if (g_styleSheetApplied) return;
  // A QCoreApplication or QGuiApplication fails the cast too, because setStyleSheet belongs to
  // QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    static bool warned = false;
    if (!warned) {
      warned = true;
      qCritical("widgetkit::instance() was called before the QApplication exists: the widget library's "
                "style sheet is applied once the application has been created; widgets need it first");
    }
    return;
  }
  // The flag is set before reading, so a missing resource still counts as applied and sets an
  // empty sheet.
  g_styleSheetApplied = true;
  qApp->setStyleSheet(libraryStyleSheet());
}

QString applicationDir() {
  // Without an application object this is empty, so the paths built from it begin at /resources.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString stateSuffix(const QString& state) {
  return state.isEmpty() ? QString() : QStringLiteral("_") + state;
}

// Only a scaled multiple above 1 adds a density tag: multiple 2 gives "@2x", while multiple 1 or
// scale false gives nothing.
QString densitySuffix(bool scale, int multiple) {
  return scale && multiple > 1 ? QStringLiteral("@%1x").arg(multiple) : QString();
}

QByteArray jsonBytes(const QString& text) {
  QByteArray bytes = text.toUtf8();
  const int nul = bytes.indexOf('\0');
  // A NUL inside the text ends the JSON at that point.
  if (nul >= 0) bytes.truncate(nul);
  return bytes;
}

QJsonDocument parseJson(const QString& text) {
  QJsonDocument document = platform::readOutsideJson(jsonBytes(text));
  // A failed parse is logged and still returned as a null document, whose array() or object() is
  // empty.
  if (document.isNull()) qDebug().noquote() << "===> please check the string " + text;
  return document;
}

}  // namespace

widgetkit::widgetkit() {
  applyStyleSheetOnce();
}

widgetkit* widgetkit::instance() {
  // A function-local static, so it is built on the first call and its initialisation is
  // thread-safe. The style attempt is repeated on each call for callers that came before the
  // application existed.
  static widgetkit settings;
  applyStyleSheetOnce();
  return &settings;
}

QString widgetkit::generateImageUrl(const QString& name, const QString& state) const {
  QString url;
  if (!m_searchPrefix.isEmpty()) url += m_searchPrefix + QLatin1Char(':');
  url += m_skin + name + stateSuffix(state) + densitySuffix(m_ctrIsScale, m_imageMultiple);
  if (!m_imageSuffix.isEmpty()) url += QLatin1Char('.') + m_imageSuffix;
  return url;
}

// Same file-name scheme under the application's resources/<multiple>rx folder, with scaling
// decided by the arguments instead of the stored settings.
QString widgetkit::generateCustomImageUrl(const QString& name, const QString& state, bool useScale,
                                          int multiple) const {
  QString url = applicationDir() + QStringLiteral("/resources/%1rx/").arg(multiple);
  url += m_skin + name + stateSuffix(state) + densitySuffix(useScale, multiple);
  if (!m_imageSuffix.isEmpty()) url += QLatin1Char('.') + m_imageSuffix;
  return url;
}

// With useSingleton, the stored multiple picks both the folder and the density tag, and multiple
// is ignored. Without it, multiple picks the folder and no density tag is added.
QString widgetkit::generateCustomImageUrl2(const QString& name, const QString& state, bool useSingleton,
                                           int multiple) const {
  QString url =
      applicationDir() + QStringLiteral("/resources/%1rx/").arg(useSingleton ? m_imageMultiple : multiple);
  url += m_skin + name + stateSuffix(state) + densitySuffix(useSingleton, m_imageMultiple);
  if (!m_imageSuffix.isEmpty()) url += QLatin1Char('.') + m_imageSuffix;
  return url;
}

// Neither skin nor separator is added: name is appended straight after /resources, so it must
// bring its own leading separator.
QString widgetkit::generateGifUrl(const QString& name, const QString& state, bool useScale, int multiple) const {
  QString url = applicationDir() + QStringLiteral("/resources");
  url += name + stateSuffix(state) + densitySuffix(useScale, multiple);
  if (!m_imageSuffix.isEmpty()) url += QLatin1Char('.') + m_imageSuffix;
  return url;
}

// A set skin becomes a subfolder: multiple 2, skin "dark" and name "a.json" give
// <appdir>/resources/2rx/dark/a.json.
QString widgetkit::generateFileUrl(const QString& name) const {
  QString url = applicationDir() + QStringLiteral("/resources/%1rx/").arg(m_imageMultiple);
  if (!m_skin.isEmpty()) url += m_skin + QLatin1Char('/');
  return url + name;
}

void widgetkit::reportMissingPicture(const QString& path) {
  qWarning().noquote() << "[widgetkit] no picture" << path;
}

double widgetkit::widthByScreen(int value) {
  return XScreenScale::primary().widthByScreen(value);
}

double widgetkit::heightByScreen(int value) {
  return XScreenScale::primary().heightByScreen(value);
}

int widgetkit::imageWidthByScreen(int value) const {
  return XScreenScale::primary().imageWidthByScreen(value, m_imageMultiple);
}

int widgetkit::imageHeightByScreen(int value) const {
  return XScreenScale::primary().imageHeightByScreen(value, m_imageMultiple);
}

QSize widgetkit::ratioScale(int width, int height) {
  return XScreenScale::primary().ratioScale(width, height);
}

int widgetkit::smallRatioScale(int value) {
  return XScreenScale::primary().smallRatioScale(value);
}

int widgetkit::screenAvailableWidth() {
  return XScreenScale::primary().availableWidth();
}

int widgetkit::screenAvailableHeight() {
  return XScreenScale::primary().availableHeight();
}

QJsonArray widgetkit::getJsonArrayFromString(QString text) {
  return parseJson(text).array();
}

QJsonObject widgetkit::getJsonObjectFromString(QString text) {
  return parseJson(text).object();
}

// Compact output, with no whitespace or line breaks.
QString widgetkit::getStringFromJsonArray(const QJsonArray& array) {
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString widgetkit::getStringFromJsonObject(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

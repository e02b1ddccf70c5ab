#include "uploadheaders.h"

#include <QDebug>
#include <QNetworkRequest>

namespace {

const char* const kFixedHeaders[][2] = {
    {"User-Agent",
     "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3 (.NET CLR 3.5.30729)"},
    {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
    {"Accept-Language", "ru,en-us;q=0.7,en;q=0.3"},
    {"Keep-Alive", "600"},
    {"Connection", "keep-alive"},
};

// A name or value that carries a line break or NUL would end the header early and smuggle text into
// the request, so such a text is not used.
bool breaksTheRequest(const QByteArray& bytes) {
  return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

// As QNetworkRequest::setRawHeader does: the same name in any case replaces the earlier header, which
// moves to the end.
void setHeader(RawHeaderList& headers, const QByteArray& name, const QByteArray& value) {
  for (int i = headers.size() - 1; i >= 0; --i) {
    if (qstricmp(headers[i].first.constData(), name.constData()) == 0) headers.removeAt(i);
  }
  headers.append(qMakePair(name, value));
}

}  // namespace

RawHeaderList uploadHeaders(const QJsonArray& texts) {
  RawHeaderList headers;
  for (int i = 0; i < texts.size(); ++i) {
    const QString text = texts.at(i).toString();
    if (text.startsWith(QLatin1String("PUT"))) continue;
    // The texts may carry signatures, so a skipped one is named by its position only.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
      qDebug("upload header %d skipped: no name", i);
      continue;
    }
    const QByteArray name = text.left(colon).toLatin1();
    const QByteArray value = text.mid(colon + 1).toLatin1();
    if (breaksTheRequest(name) || breaksTheRequest(value)) {
      qDebug("upload header %d skipped: line break", i);
      continue;
    }
    setHeader(headers, name, value);
  }
  for (const auto& fixed : kFixedHeaders) setHeader(headers, fixed[0], fixed[1]);
  return headers;
}

void applyHeaders(QNetworkRequest& request, const RawHeaderList& headers) {
  for (const auto& header : headers) request.setRawHeader(header.first, header.second);
}

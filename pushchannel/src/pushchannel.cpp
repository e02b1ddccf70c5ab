/*
 * Keeps one record per product and drives its life. connect stores the record and fires the sign
 * POST. The handler posts the outcome back to this thread, where onSignSuccess builds and starts
 * the XScsConnection or onSignFailed reports the failure. disconnect destroys the record. A record
 * lives from connect until disconnect whatever the sign outcome, so a repeated connect of a
 * product is refused until it is disconnected. The map is only touched on the manager's thread,
 * which is why no lock guards it.
 */
#include "pushchannel.h"

#include "netkernel/netkernel.h"
#include "platform/secretmask.h"
#include "signrequest.h"
#include "xscssignrequesthandler.h"

#ifndef LUM_DEFAULT_SIGN_HOST
#error "LUM_DEFAULT_SIGN_HOST (the sign service used when the caller names none) comes from the build"
#endif

namespace {

constexpr int kConnectTimeoutSeconds = 20;
constexpr int kPingIntervalMs = 12000;
const char* const kSignPath = "/im/basic/longconnsign";
const char* const kSignFailedText = "[PushChannel] Get sign failed!";

}  // namespace

PushChannel& PushChannel::instance() {
  // Sign results may still be posted to it while the process ends, so it is never destroyed.
  static PushChannel* manager = new PushChannel;
  return *manager;
}

std::string PushChannel::builtInSignUrl() { return std::string(LUM_DEFAULT_SIGN_HOST) + kSignPath; }

bool PushChannel::connect(const std::string& product, const std::string& extra, const std::string& cookie,
                          int protocolVersion, IXScsEvent* events, const std::string& signUrl) {
  // The record is stored before the request goes out, so a second connect of the same product is
  // refused even while its sign is pending.
  if (!events || m_records.count(product)) return false;
  auto record = std::make_unique<ScsConnectionRecord>();
  record->events = events;
  m_records.emplace(product, std::move(record));

  XHttpRequestOptions options;
  options.cookies = {{"lumuss", cookie}};
  // An empty signUrl becomes LUM_DEFAULT_SIGN_HOST followed by /im/basic/longconnsign.
  const std::string url = signUrl.empty() ? builtInSignUrl() : signUrl;
  // The handler is allocated here and given to the network core. It carries this manager and the
  // product name, not the record, so a late result is matched again by name.
  GetAsyncHttpNetwork()->post(url, SignRequestBody(product, extra, protocolVersion),
                              new XScsSignRequestHandler(this, product), options);
  events->onScsLogging(platform::maskSecretsInText("[PushChannel] " + product + ", request sign url:" + url));
  return true;
}

bool PushChannel::disconnect(const std::string& product) {
  auto it = m_records.find(product);
  if (it == m_records.end()) return false;
  // Taken out first: a callback that runs while the connection closes finds the product gone.
  std::unique_ptr<ScsConnectionRecord> record = std::move(it->second);
  m_records.erase(it);
  record->connection.reset();
  return true;
}

unsigned long PushChannel::sendMessage(const std::string& product, const std::string& message) {
  auto it = m_records.find(product);
  if (it == m_records.end() || !it->second->connection) return 0;
  return it->second->connection->sendMessage(message);
}

void PushChannel::onSignSuccess(const std::string& product, const std::string& data) {
  auto it = m_records.find(product);
  if (it == m_records.end() || it->second->connection) return;  // closed meanwhile, or signed already
  auto connection = std::make_unique<XScsConnection>(product, data, it->second->events, 0, kConnectTimeoutSeconds);
  connection->setPingInterval(kPingIntervalMs);
  // The raw pointer is kept because start runs after ownership moves into the record. The
  // connection is therefore already visible to sendMessage when it starts.
  XScsConnection* started = connection.get();
  it->second->connection = std::move(connection);
  started->start();
}

void PushChannel::onSignFailed(const std::string& product, const std::string&) {
  auto it = m_records.find(product);
  if (it == m_records.end() || !it->second->events) return;
  it->second->events->onScsError(6, kSignFailedText);
}

/*
 * Turns the HTTP outcome of one sign request into a posted sign result. A transport failure is
 * posted as failed with errNo 0. A body is read by readSignReply and posted as a success or a
 * failure.
 */
#include "xscssignrequesthandler.h"

#include "signrequest.h"
#include "xscsmanagerevent.h"

void XScsSignRequestHandler::onHttpFailed(int, const std::string& message) {
  if (m_pManager) m_pManager->postSignFailed(m_product, 0, message);
}

int XScsSignRequestHandler::onHttpSuccess(const std::string&, const std::string& body, uint64_t, const std::string&) {
  if (!m_pManager) return 0;
  const SignReply reply = readSignReply(body);
  if (reply.success) {
    m_pManager->postSignSuccess(m_product, reply.data);
  } else {
    m_pManager->postSignFailed(m_product, reply.errNo, reply.error);
  }
  return 0;
}

void XScsSignRequestHandler::onHttpLog(const std::string&) {}

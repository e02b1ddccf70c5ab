/*
 * Builds the sign request's JSON body by hand and turns a sign reply into a SignReply. Every
 * unreadable or unusable reply becomes a failure with errNo 1 and a reason. A server error keeps
 * its own errNo and its errstr text, or an empty text when errstr is not a string.
 */
#include "signrequest.h"

#include "netkernel/scsconnection.h"
#include "platform/jsonobject.h"
#include "platform/pocojson.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/NumberParser.h>

namespace {

constexpr int kLcsVersion = 5;

SignReply failure(int errNo, const std::string& error) {
  SignReply reply;
  reply.errNo = errNo;
  reply.error = error;
  return reply;
}

}  // namespace

std::string SignRequestBody(const std::string& product, const std::string& extra, int protocolVersion) {
  // Members are written in a fixed name order, with integers unquoted. extra is embedded as a
  // quoted string, not as nested JSON: extra {"a":1} appears as "extra":"{\"a\":1}".
  return "{\"extra\":" + platform::indentedJsonString(extra) + ",\"lcsversion\":" + std::to_string(kLcsVersion) +
         ",\"product\":" + platform::indentedJsonString(product) +
         ",\"protoVersion\":" + std::to_string(protocolVersion) + "}";
}

SignReply readSignReply(const std::string& body) {
  const Poco::JSON::Object::Ptr root = platform::parseJsonObject(body);
  if (!root) return failure(1, "the sign reply is not a JSON object");
  try {
    const Poco::Dynamic::Var errNo = root->get("errNo");
    int code = 0;
    // errNo may be an integer or a numeric string: both 0 and "0" pass, while "x" or a missing
    // member fails. tryParse fills code only in the string case; the integer case is converted on
    // the next check.
    const bool whole =
        errNo.isInteger() || (errNo.isString() && Poco::NumberParser::tryParse(errNo.extract<std::string>(), code));
    if (!whole) return failure(1, "the sign reply has no whole-number errNo");
    if (errNo.isInteger()) code = errNo.convert<int>();
    if (code != 0) {
      const Poco::Dynamic::Var errstr = root->get("errstr");
      return failure(code, errstr.isString() ? errstr.extract<std::string>() : std::string());
    }
    const Poco::Dynamic::Var data = root->get("data");
    std::string text;
    // A nested object is serialised again to the indented text. A string must itself parse as an
    // object. Null, numbers and any other type count as no configuration.
    if (data.type() == typeid(Poco::JSON::Object::Ptr)) {
      text = platform::indentedJson(data.extract<Poco::JSON::Object::Ptr>());
    } else if (data.isString()) {
      text = data.extract<std::string>();
      if (!platform::parseJsonObject(text)) return failure(1, "config is null");
    } else {
      return failure(1, "config is null");
    }
    // A configuration the connection cannot use would leave the product with a connection that never
    // starts, which no later connect replaces: it is a failed sign, so the caller signs again.
    std::string why;
    if (!NetKernel::IsUsableScsConfig(text, why)) return failure(1, "config is not usable: " + why);
    SignReply reply;
    reply.success = true;
    reply.data = text;
    return reply;
  } catch (const Poco::Exception& e) {
    return failure(1, "the sign reply cannot be read: " + e.message());
  }
}

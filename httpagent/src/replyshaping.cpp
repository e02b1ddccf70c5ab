#include "replyshaping.h"

#include "commonreply.h"
#include "jsontext.h"
#include "platform/pocojson.h"
#include "platform/strictjsonmend.h"

#include <Poco/Exception.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>

#include <optional>

namespace httpagent {

const char* const kTextRetry = "网络错误，请重试";
const char* const kTextTimeout = "连接超时，请检查网络";
const char* const kTextCheckNetwork = "网络错误，请检查网络";

namespace {

// "errNo" as an integer: a number, or a text holding one. Anything else (missing, null, a boolean, an
// object) throws.
int errorNumber(const Poco::Dynamic::Var& value) {
  if (value.isEmpty()) throw Poco::InvalidAccessException("Can not convert empty value.");
  if (value.isString()) return Poco::NumberParser::parse(value.extract<std::string>());
  if (value.isNumeric() && !value.isBoolean()) return value.convert<int>();
  throw Poco::BadCastException("errNo is not a number");
}

bool isSuccess(const Poco::Dynamic::Var& errNo) {
  if (errNo.isEmpty()) return false;
  try {
    return errorNumber(errNo) == 0;
  } catch (const Poco::Exception&) {
    return false;
  }
}

std::string successData(const Poco::Dynamic::Var& data, const std::string& url, int64_t elapsedMs) {
  if (data.type() != typeid(Poco::JSON::Object::Ptr)) return jsonValueText(data);
  Poco::JSON::Object::Ptr object = data.extract<Poco::JSON::Object::Ptr>();
  if (!object) return jsonValueText(Poco::Dynamic::Var());
  // The parsed reply is this call's own: the two members go into it rather than into a copy.
  object->set("apiTimes", std::to_string(elapsedMs));
  object->set("apiUrl", url);
  return platform::indentedJson(data);
}

bool isJsonType(const std::string& contentType) { return contentType.find("application/json") != std::string::npos; }

}  // namespace

ShapedReply shapeReply(const std::string& url, const std::string& body, const std::string& contentType,
                       int64_t elapsedMs) {
  ShapedReply reply;
  if (isJsonType(contentType) && shapeCommonReply(url, body, elapsedMs, reply.data)) return reply;
  return shapeAnyReply(url, body, contentType, elapsedMs);
}

ShapedReply shapeAnyReply(const std::string& url, const std::string& body, const std::string& contentType,
                          int64_t elapsedMs) {
  ShapedReply reply;
  if (!isJsonType(contentType)) {
    reply.errNo = -4;
    reply.data = kTextRetry;
    reply.note = ShapedReply::Note::NotJson;
    return reply;
  }
  Poco::Dynamic::Var root;
  try {
    // A leading byte-order mark and unpaired surrogate escapes, which JavaScript services write, are
    // mended first; the text answered as the whole body stays the body as it came.
    const std::optional<std::string> mended = platform::mendedForStrictJson(body);
    Poco::JSON::Parser parser;
    root = parser.parse(mended ? *mended : body);
    // Keys the mending makes one would cost a member without a word: refused, as before the mending.
    if (mended && platform::mendingJoinsKeys(body)) {
      throw Poco::JSON::JSONException("two keys of one object become one when unpaired surrogates are read as U+FFFD");
    }
  } catch (const Poco::Exception& e) {
    reply.errNo = -2;
    reply.data = e.displayText();
    reply.note = ShapedReply::Note::SyntaxError;
    return reply;
  }
  try {
    const auto object = root.extract<Poco::JSON::Object::Ptr>();
    if (!object) throw Poco::InvalidAccessException("Can not convert empty value.");
    const Poco::Dynamic::Var errNo = object->get("errNo");
    if (isSuccess(errNo)) {
      reply.data = successData(object->get("data"), url, elapsedMs);
      reply.errNo = 0;
    } else {
      reply.errNo = errorNumber(errNo);
      const Poco::Dynamic::Var errstr = object->get("errstr");
      reply.data = errstr.isEmpty() ? body : jsonValueText(errstr);
    }
  } catch (const Poco::Exception& e) {
    reply.errNo = -3;
    reply.data = e.displayText();
    reply.note = ShapedReply::Note::OtherError;
  } catch (const std::exception& e) {
    reply.errNo = -3;
    reply.data = e.what();
    reply.note = ShapedReply::Note::OtherError;
  }
  return reply;
}

}  // namespace httpagent

/*
 * Reads the long connection's configuration and the server's frames from JSON text, and builds the
 * client's frames and Close payloads. The readers report what they cannot use through a reason
 * text or a Malformed type instead of throwing. The builders set a JSON object's members and
 * stringify it compactly. The Close helpers work as a chain: readScsClose splits a peer's payload
 * into code and reason, scsCloseAnswer picks the code to answer it with, and scsClosePayload
 * encodes that code for the answering frame.
 */
#include "scsprotocol.h"

#include "platform/jsonobject.h"
#include "platform/strictjsonmend.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace netkernel {
namespace {

bool isText(const Poco::Dynamic::Var& value) { return value.isString(); }

// A whole number, also when it comes as a numeric text.
bool wholeNumber(const Poco::Dynamic::Var& value, int64_t& number) {
  try {
    if (value.isEmpty()) return false;
    // A numeric text such as "443" counts; a floating value such as 443.0 is not an integer and is
    // refused. A failed extraction or conversion is caught and also gives false.
    if (value.isString()) return Poco::NumberParser::tryParse64(value.extract<std::string>(), number);
    if (value.isInteger()) {
      number = value.convert<int64_t>();
      return true;
    }
  } catch (const Poco::Exception&) {
  }
  return false;
}

bool pathCharactersUsable(const std::string& path) {
  return std::none_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Space, every byte below it and DEL are refused; bytes above 0x7F pass.
    return u <= 0x20 || u == 0x7F;
  });
}

std::string compact(const Poco::JSON::Object& object) {
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

}  // namespace

bool readScsEndpoint(const std::string& config, ScsEndpoint& endpoint, std::string& why) {
  const Poco::JSON::Object::Ptr object = platform::parseJsonObject(config, &why);
  if (!object) {
    why = "the configuration is " + why;
    return false;
  }
  ScsEndpoint read;
  const Poco::Dynamic::Var host = object->get("host");
  if (!isText(host) || host.extract<std::string>().empty()) {
    why = "the configuration names no host";
    return false;
  }
  read.host = host.extract<std::string>();
  int64_t port = 0;
  // A port of 0 or 70000 fails with the same reason as a missing one.
  if (!wholeNumber(object->get("port"), port) || port < 1 || port > 65535) {
    why = "the configuration names no port";
    return false;
  }
  read.port = static_cast<int>(port);
  const Poco::Dynamic::Var path = object->get("path");
  if (!path.isEmpty()) {
    if (!isText(path) || !pathCharactersUsable(path.extract<std::string>())) {
      why = "the configuration's path is not usable";
      return false;
    }
    read.path = path.extract<std::string>();
    // "ws" becomes "/ws" and "" becomes "/"; an absent path keeps the default "/" of ScsEndpoint.
    if (read.path.empty() || read.path.front() != '/') read.path.insert(0, "/");
  }
  const Poco::Dynamic::Var ssl = object->get("ssl");
  int64_t sslNumber = 0;
  if (ssl.type() == typeid(bool)) {
    read.ssl = ssl.extract<bool>();
  } else if (!ssl.isEmpty() && !ssl.isString() && wholeNumber(ssl, sslNumber) && (sslNumber == 0 || sslNumber == 1)) {
    read.ssl = sslNumber == 1;
  } else if (!ssl.isEmpty()) {
    why = "the configuration's ssl is neither true nor false";
    return false;
  }
  const Poco::Dynamic::Var token = object->get("token");
  if (!isText(token)) {
    why = "the configuration has no token";
    return false;
  }
  read.token = token.extract<std::string>();
  // The endpoint is written only once every member has been read, so a failed call leaves the
  // caller's endpoint untouched.
  endpoint = read;
  return true;
}

std::string scsHelloFrame(const std::string& product, const std::string& token) {
  Poco::JSON::Object frame;
  frame.set("type", "hello");
  frame.set("product", product);
  frame.set("token", token);
  frame.set("lcsversion", kScsLcsVersion);
  return compact(frame);
}

std::string scsPingFrame(uint64_t seq) {
  Poco::JSON::Object frame;
  frame.set("type", "ping");
  frame.set("seq", seq);
  return compact(frame);
}

std::string scsMessageFrame(uint64_t seq, const std::string& data) {
  Poco::JSON::Object frame;
  frame.set("type", "msg");
  frame.set("seq", seq);
  frame.set("data", data);
  return compact(frame);
}

ScsServerFrame readScsServerFrame(const std::string& text) {
  ScsServerFrame frame;
  // What a JavaScript server writes and POCO's reader refuses (a byte-order mark, a text cut inside an
  // emoji) would cost the whole frame with every item in it.
  const std::optional<std::string> mended = platform::mendedForStrictJson(text);
  const Poco::JSON::Object::Ptr object = platform::parseJsonObject(mended ? *mended : text, &frame.why);
  // parseJsonObject has filled in why; the type stays Malformed from its default.
  if (!object) return frame;
  // Keys the mending makes one would cost a member (items) without a word: refused, as before the mending.
  if (mended && platform::mendingJoinsKeys(text)) {
    frame.why = "two keys of one object become one when unpaired surrogates are read as U+FFFD";
    return frame;
  }
  const Poco::Dynamic::Var type = object->get("type");
  if (!isText(type)) {
    frame.why = "no type";
    return frame;
  }
  frame.typeName = type.extract<std::string>();
  try {
    if (frame.typeName == "welcome") {
      frame.type = ScsServerFrame::Type::Welcome;
    } else if (frame.typeName == "push") {
      const Poco::JSON::Array::Ptr data = object->getArray("data");
      if (!data) {
        frame.why = "a push without a data array";
        return frame;
      }
      std::ostringstream out;
      data->stringify(out);
      frame.data = out.str();
      frame.type = ScsServerFrame::Type::Push;
    } else if (frame.typeName == "pong") {
      int64_t seq = 0;
      // A seq of 0 or below, or one that is not a whole number, becomes 0.
      frame.seq = wholeNumber(object->get("seq"), seq) && seq > 0 ? static_cast<uint64_t>(seq) : 0;
      frame.type = ScsServerFrame::Type::Pong;
    } else if (frame.typeName == "kick") {
      int64_t code = 0;
      // A code outside the int range leaves code at 0, as a missing one does.
      if (wholeNumber(object->get("code"), code) && code >= INT32_MIN && code <= INT32_MAX) {
        frame.code = static_cast<int>(code);
      }
      const Poco::Dynamic::Var message = object->get("msg");
      if (isText(message)) frame.message = message.extract<std::string>();
      frame.type = ScsServerFrame::Type::Kick;
    } else {
      frame.type = ScsServerFrame::Type::Other;
    }
  } catch (const Poco::Exception& e) {
    // A Poco exception from reading a member (such as a "data" that is not an array) makes the
    // whole frame Malformed with the exception's text.
    frame.type = ScsServerFrame::Type::Malformed;
    frame.why = e.message();
  }
  return frame;
}

ScsClose readScsClose(const std::string& payload) {
  ScsClose close;
  // An empty payload is a Close without a code, which is not malformed.
  if (payload.empty()) return close;
  if (payload.size() == 1) {
    close.malformed = true;
    return close;
  }
  close.hasCode = true;
  // The first two bytes in network order: 0x03 then 0xE8 give 1000.
  close.code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
  close.reason = payload.substr(2);
  return close;
}

int scsCloseAnswer(const ScsClose& close) {
  if (close.malformed) return kScsProtocolErrorClose;
  if (!close.hasCode) return 0;
  const int code = close.code;
  const bool sendable =
      (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
  return sendable ? code : kScsProtocolErrorClose;
}

std::string scsClosePayload(int code) {
  if (code <= 0) return std::string();
  // High byte first, so 1000 becomes the bytes 0x03 and 0xE8, the order readScsClose reads back.
  return std::string{static_cast<char>((code >> 8) & 0xff), static_cast<char>(code & 0xff)};
}

}  // namespace netkernel

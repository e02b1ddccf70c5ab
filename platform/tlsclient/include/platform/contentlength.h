#pragma once

#include <Poco/Net/HTTPMessage.h>

#include <cstdint>
#include <string>

namespace platform {

// A Content-Length as HTTP writes it: decimal digits alone, blanks around them. A sign, a separator of
// thousands or a list of lengths (which POCO's number reader takes, "5,5" as 55) makes it none, and so
// does a length beyond 63 bits.
bool readContentLength(const std::string& text, int64_t& length);

// Two Content-Length fields that say one length ("5" and "05" among them); texts that are no length are
// the same only as the same text.
bool sameContentLength(const std::string& a, const std::string& b);

// What the Content-Length fields of a message say together. Fields that say two lengths frame no body:
// which one does is anyone's guess (a proxy on the way may have taken the other).
struct ContentLengthFields {
  enum class Kind {
    kNone,         // no Content-Length field
    kLength,       // every field says `length`
    kNoLength,     // the fields agree, on a text that is no length
    kConflicting,  // a later field says another length than the first
  };
  Kind kind = Kind::kNone;
  int64_t length = -1;
};
ContentLengthFields contentLengthFieldsOf(const Poco::Net::HTTPMessage& message);

}  // namespace platform

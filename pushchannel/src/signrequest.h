#pragma once

#include <string>

// The sign request's texts: the body the library sends and the reply it reads.

// {"extra":<extra as a text>,"lcsversion":5,"product":<product>,"protoVersion":<version>}: compact,
// members in byte order of their names, texts quoted as the tree's indented JSON form quotes them.
std::string SignRequestBody(const std::string& product, const std::string& extra, int protocolVersion);

struct SignReply {
  bool success = false;
  std::string data;   // success: the connection configuration, a JSON object text
  int errNo = 0;      // failure: the server's "errNo", or 1 when the reply itself is unusable
  std::string error;  // failure: why
};

// Reads a sign reply body. Success needs a JSON object with "errNo" 0 (a whole number) and a "data"
// that is a JSON object, or a text holding one, naming an endpoint the long connection can use
// (NetKernel::IsUsableScsConfig): a text is kept as it is, an object is written in the indented form.
// Everything else is a failure with its reason; nothing throws.
SignReply readSignReply(const std::string& body);

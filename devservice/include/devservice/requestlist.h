#pragma once

namespace devservice {

class Server;

inline constexpr const char* kRequestListPath = "/devservice/requests";

// GET "/devservice/requests[?path=<path>]": what the server received so far, in arrival order (only the
// requests of that path when one is given), for callers that run the service as a program and cannot
// read its record directly: {"errNo":0,"data":{"requests":[{"method","path","query","cookies":{name:value},
// "bodySize", "body" or "bodyBase64"}, ...]}}. A body whose type is JSON, text or a form comes as text,
// any other as Base64. The listing's own requests are left out.
void installRequestList(Server& server);

}  // namespace devservice

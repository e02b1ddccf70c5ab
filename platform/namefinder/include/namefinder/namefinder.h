#pragma once

#include <cstddef>
#include <cstdint>

// Stand-in of the maker's HTTP-DNS module: it asks an HTTP-DNS endpoint for the addresses of a host.
//
// The endpoint is the URL in the environment variable NAMEFINDER_URL (http or https; HTTPS verified as
// every client of the tree verifies it); without one every resolve fails. It is asked
//   GET <url>?dn=<host>[&account_id=<id>&t=<expiry>&sign=<md5 hex of "<host>-<secret key>-<expiry>">]
// (the account part for provider kind 1, with the account that HttpDnsSetParam set; the expiry is
// whole seconds since 1970, five minutes ahead) and answers
//   {"msg":"ok","data":{"<host>":{"ip":["<address>",...],"ttl":<seconds>}}}.
// Every wait ends after NAMEFINDER_TIMEOUT_MS milliseconds (3000 when unset).
extern "C" {

// The record a successful resolve hands out: the addresses joined by ";" at byte offset 8.
struct NameFinderResult {
  int32_t code;
  int32_t ttl;
  char* addresses;
};
static_assert(offsetof(NameFinderResult, addresses) == 8, "the address list lies at byte offset 8");

// Keeps the account for the next resolves of kind 1. The secret key is kept in memory only.
__attribute__((visibility("default"))) void HttpDnsSetParam(const char* accountId, const char* secretKey,
                                                            const char* extra);
// 0 and a record in *result on success; non-zero and no record otherwise.
__attribute__((visibility("default"))) int HttpDnsTransform(int kind, const char* host, void** result, int reserved);
// Frees the record *result points to (none is fine) and clears it.
__attribute__((visibility("default"))) void HttpDnsResultRelease(void** result);
}

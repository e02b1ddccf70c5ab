#pragma once

#include <string>

// Secrets (session cookies, tokens, keys, passwords) that reach a log line or a message keep only a few
// leading characters, enough to tell two of them apart.
namespace platform {

// "abcd****" for a value of 16 bytes or more, "ab****" from 8 bytes, "****" below; "" stays "". A kept
// prefix never ends inside a UTF-8 character.
std::string maskSecret(const std::string& value);

// True for a name that names a secret: it contains, in any case, "token", "secret", "passw", "pwd", "auth",
// "key", "sign", "ticket", "session", "cookie", "credential" or "lumuss".
bool isSecretName(const std::string& name);

// The text with every secret it names masked: the values of "name":"value" and "name":value members of
// JSON text (every value inside an array or object value, the names of its members kept), of name=value
// pairs of queries, forms and cookie lines (name="value" and name='value' too; a form's name may hold
// brackets, also percent-encoded: "user[password]", "user%5Bpassword%5D"), of header lines ("name: value"
// up to the line's end, quotes and all), and the password of a URL's user information
// ("scheme://user:password@host"; a text, or a string that never closes, that ends after the ':' of an
// authority without '@' was cut inside the password, unless what follows the ':' is a port: digits only),
// also inside JSON strings, whose escapes are read first (a string cut short before it closes too, to the
// text's end). A zero byte ends no value, and one before a value is passed over. Only the bytes
// of each secret are replaced, a secret in a JSON string at the escapes it was read from: the rest of the
// text stays as it is, also when it is malformed. JSON text stays JSON: a secret's value that is a number
// is replaced whole by a JSON string of its masked form ({"appKey":1234567890123456} gives
// {"appKey":"1234****"}, inside a JSON string with the quotes escaped), and null, true and false, which
// hold no secret, stay. A text to be shortened is masked whole first.
std::string maskSecretsInText(const std::string& text);

}  // namespace platform

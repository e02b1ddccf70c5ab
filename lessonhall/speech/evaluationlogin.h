#pragma once

#include <string>

// The login of the speech-evaluation service: the token "ak" and the message that carries it.
namespace evaluationlogin {

// refText + "@" + the Unix time in decimal, padded with blanks to the next multiple of 16 bytes (a text
// already a multiple of 16 gets 16 blanks).
std::string tokenPlainText(const std::string& refText, long long unixSeconds);

// Base64 of the AES-128-CBC encryption of the plain text, key and initialisation vector both the
// 16-byte key, no further padding. "" when the key is not 16 bytes or the cipher fails.
std::string encryptToken(const std::string& plainText, const std::string& key);

// The login message in the indented form, members in name order: "ak", "bb" "lum-speech",
// "bd" "tidal-bayhall", "fm" "mp3", "fr" "tidal", "rt", "st" (a number), "uid" "99999999".
std::string loginMessage(const std::string& token, const std::string& refText, int speechType);

// The message as the log may show it: the token masked.
std::string loggableLogin(const std::string& message, const std::string& token);

}  // namespace evaluationlogin

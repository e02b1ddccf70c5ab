#include "platform/secretmask.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace platform;

namespace {

struct MaskCase {
  const char* name;
  std::string input;
  std::string masked;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string bytesOf(const char (&text)[N]) {
  return std::string(text, N - 1);
}

class SecretValue : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretValue, KeepsAFewLeadingCharacters) { EXPECT_EQ(maskSecret(GetParam().input), GetParam().masked); }

INSTANTIATE_TEST_SUITE_P(
    Values, SecretValue,
    testing::Values(MaskCase{"empty", "", ""}, MaskCase{"short", "abc", "****"},
                    MaskCase{"seven", "abcdefg", "****"}, MaskCase{"eight", "abcdefgh", "ab****"},
                    MaskCase{"sixteen", "0123456789abcdef", "0123****"},
                    // "a" then a three-byte character: two bytes would cut the character, so one is kept.
                    MaskCase{"multibyte", "a\xE4\xB8\xAD" "defgh", "a****"}),
    [](const auto& info) { return std::string(info.param.name); });

class SecretText : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretText, MasksOnlySecretNamedValues) { EXPECT_EQ(maskSecretsInText(GetParam().input), GetParam().masked); }

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretText,
    testing::Values(
        MaskCase{"plainText", "nothing to hide here", "nothing to hide here"},
        MaskCase{"jsonString", R"({"uid":"42","token":"0123456789abcdef"})", R"({"uid":"42","token":"0123****"})"},
        MaskCase{"jsonNumber", R"({"appKey": 123456789, "n":1})", R"({"appKey": "12****", "n":1})"},
        MaskCase{"jsonSpacedColon", R"({"password" : "hunter22"})", R"({"password" : "hu****"})"},
        MaskCase{"jsonEscapedQuote", R"({"secret":"ab\"cdefgh","x":"y"})", R"({"secret":"ab****","x":"y"})"},
        MaskCase{"jsonNestedObject", R"({"auth":{"token":"0123456789abcdef"}})", R"({"auth":{"token":"0123****"}})"},
        MaskCase{"jsonSecretWordAsValue", R"({"kind":"token","v":"plain"})", R"({"kind":"token","v":"plain"})"},
        MaskCase{"query", "a=1&token=0123456789abcdef&b=2", "a=1&token=0123****&b=2"},
        // A form's names hold brackets, as they stand or percent-encoded.
        MaskCase{"formNameInBrackets", "user[name]=bob&user[password]=hunter2pass&x=1",
                 "user[name]=bob&user[password]=hu****&x=1"},
        MaskCase{"formNameInEncodedBrackets", "user%5Bname%5D=bob&user%5Bpassword%5D=hunter2pass&x=1",
                 "user%5Bname%5D=bob&user%5Bpassword%5D=hu****&x=1"},
        MaskCase{"formNameNestedBrackets", "a[b][token]=0123456789abcdef", "a[b][token]=0123****"},
        MaskCase{"formNameInBracketsInUrl", "https://h/p?user%5bpwd%5d=hunter2pass&x=1",
                 "https://h/p?user%5bpwd%5d=hu****&x=1"},
        MaskCase{"cookieLine", "lumuss=abcdefghij; path=/", "lumuss=ab****; path=/"},
        MaskCase{"urlInsideJsonString", R"({"u":"http://h/p?sign=abcdefgh"})", R"({"u":"http://h/p?sign=ab****"})"},
        MaskCase{"unterminatedString", R"({"token":"0123456789abcdef)", R"({"token":"0123****)"},
        // A string cut short before it closes is read as a closed one is: the JSON text it carries, a name
        // spelled by escapes and a URL with escaped slashes.
        MaskCase{"unterminatedStringCarryingJson", R"({"data":"{\"token\":\"0123456789abcdefXYZ)",
                 R"({"data":"{\"token\":\"0123****)"},
        MaskCase{"unterminatedReplyData", R"({"errNo":0,"data":"{\"token\":\"RtcT0kenSecret0123456789)",
                 R"({"errNo":0,"data":"{\"token\":\"RtcT****)"},
        MaskCase{"unterminatedItemText", R"(["{\"token\":\"0123456789abcdefXYZ\"})",
                 R"(["{\"token\":\"0123****\"})"},
        MaskCase{"unterminatedEscapedName", R"(["{\"to\u006ben\":\"hunter2pass)", R"(["{\"to\u006ben\":\"hu****)"},
        MaskCase{"unterminatedEscapedUrl", R"(["a[b][token]= https:/\/qkm:wEdExITv9Ti8PGr8ofYF@hg7iag.example\/p?)",
                 R"(["a[b][token]= https:/\/qkm:wEdE****@hg7iag.example\/p?)"},
        MaskCase{"unterminatedTwiceEscaped", R"({"outer":"[\"{\\\"token\\\":\\\"0123456789abcdef)",
                 R"({"outer":"[\"{\\\"token\\\":\\\"0123****)"},
        // A zero byte is part of a value, as any other byte that ends none.
        MaskCase{"zeroByteInPair", bytesOf("token=abc\0defghijklmnop&x=1"), bytesOf("token=abc\0****&x=1")},
        MaskCase{"zeroByteInBareValue", bytesOf("{\"token\":ab\0cdefghijklmnop,\"n\":1}"),
                 bytesOf("{\"token\":ab\0c****,\"n\":1}")},
        MaskCase{"zeroByteInSecretArray", bytesOf("{\"keys\":[ab\0cdefgh],\"n\":1}"), bytesOf("{\"keys\":[ab****],\"n\":1}")},
        // A zero byte before a value is none of it: the value after it is found and masked, the byte stays.
        MaskCase{"zeroByteBeforeMemberValue", bytesOf("{\"token\":\0 \"0123456789abcdefXYZ\"}"),
                 bytesOf("{\"token\":\0 \"0123****\"}")},
        MaskCase{"zeroByteBeforeMemberColon", bytesOf("{\"token\"\0:\"0123456789abcdefXYZ\",\"n\":1}"),
                 bytesOf("{\"token\"\0:\"0123****\",\"n\":1}")},
        MaskCase{"zeroByteBeforeSecretArray", bytesOf("{\"keys\":\0[\"0123456789abcdefXYZ\"]}"),
                 bytesOf("{\"keys\":\0[\"0123****\"]}")},
        MaskCase{"zeroByteBeforeQuotedPairValue", bytesOf("token=\0\"0123456789abcdefXYZ\" x=1"),
                 bytesOf("token=\0\"0123****\" x=1")},
        MaskCase{"zeroBytesBeforePairValue", bytesOf("token=\0\0" "0123456789abcdefXYZ&x=1"),
                 bytesOf("token=\0\0" "0123****&x=1")},
        MaskCase{"zeroByteBeforeHeaderValue", bytesOf("token: \0" "0123456789abcdefXYZ\r\nX-Uid: 7"),
                 bytesOf("token: \0" "0123****\r\nX-Uid: 7")},
        MaskCase{"escapedZeroBeforeValue", R"({"d":"{\"token\":\u0000\"0123456789abcdefXYZ\"}"})",
                 R"({"d":"{\"token\":\u0000\"0123****\"}"})"},
        MaskCase{"unterminatedName", R"({"tok)", R"({"tok)"},
        MaskCase{"danglingColon", R"({"token":)", R"({"token":)"},
        // Items pushed as texts inside an array: their members are escaped once, or more when nested.
        MaskCase{"escapedItem",
                 R"(["{\"sig_no\":300038,\"data\":{\"channelKey\":\"ck0123456789abcdef\",\"subChannelKey\":\"sk-abcdefgh\",\"uid\":5}}"])",
                 R"(["{\"sig_no\":300038,\"data\":{\"channelKey\":\"ck01****\",\"subChannelKey\":\"sk****\",\"uid\":5}}"])"},
        MaskCase{"escapedNumber", R"(["{\"appKey\":123456789}"])", R"(["{\"appKey\":\"12****\"}"])"},
        MaskCase{"escapedTwice", R"({"outer":"[\"{\\\"token\\\":\\\"0123456789abcdef\\\"}\"]"})",
                 R"({"outer":"[\"{\\\"token\\\":\\\"0123****\\\"}\"]"})"},
        MaskCase{"escapedUrlPassword", R"(["{\"u\":\"https://a:bcdefghi@h\"}"])",
                 R"(["{\"u\":\"https://a:bc****@h\"}"])"},
        MaskCase{"escapedWithoutSecretsStaysAsItWas", R"(["{\"t\":\"\u4e2d\\/x\",\"n\":\"a\\tb\"}"])",
                 R"(["{\"t\":\"\u4e2d\\/x\",\"n\":\"a\\tb\"}"])"},
        MaskCase{"escapedOtherTextsKeepTheirMeaning", R"(["{\"t\":\"\u4e2d\",\"key\":\"abcdefgh\"}"])",
                 R"(["{\"t\":\"\u4e2d\",\"key\":\"ab****\"}"])"},
        MaskCase{"badEscapeStillMasked", R"(["{\"token\":\"0123456789abcdef\q\"}"])",
                 R"(["{\"token\":\"0123****\"}"])"},
        // A name that only an escape spells, and secret words in capitals, are found as well.
        MaskCase{"nameSpelledByEscapes", R"(["{\"\u0074oken\":\"0123456789abcdef\"}"])",
                 R"(["{\"\u0074oken\":\"0123****\"}"])"},
        MaskCase{"capitalWords", R"({"X-AUTH-TOKEN":"0123456789abcdef"} SIGN=abcdefgh)",
                 R"({"X-AUTH-TOKEN":"0123****"} SIGN=ab****)"},
        MaskCase{"jsonSecretArray", R"({"tokens":["0123456789abcdef","abcdefgh"],"n":["plain"]})",
                 R"({"tokens":["0123****","ab****"],"n":["plain"]})"},
        MaskCase{"jsonSecretArrayNested", R"({"keys":[123456789,[true,{"id":"abcdefghij"}]],"x":1})",
                 R"({"keys":["12****",[true,{"id":"ab****"}]],"x":1})"},
        MaskCase{"jsonSecretArrayUnterminated", R"({"keys":["0123456789abcdef",)", R"({"keys":["0123****",)"},
        MaskCase{"jsonMemberInsideArray", R"([{"uid":1,"token":"0123456789abcdef"}])",
                 R"([{"uid":1,"token":"0123****"}])"},
        MaskCase{"headerLines",
                 "GET / HTTP/1.1\r\ntoken: 0123456789abcdef\r\nAuthorization: Bearer abcdefghijkl\r\nX-Uid: 7\r\n",
                 "GET / HTTP/1.1\r\ntoken: 0123****\r\nAuthorization: Bear****\r\nX-Uid: 7\r\n"},
        MaskCase{"headerLineInJsonString", R"({"h":"X-Auth-Token: 0123456789abcdef"})",
                 R"({"h":"X-Auth-Token: 0123****"})"},
        MaskCase{"headerWithoutBlank", "cookie:lumuss=abcdefghij", "cookie:lumu****"},
        MaskCase{"replyWithoutSecrets", R"({"errNo":0,"data":{"seat":3,"name":"bench"}})",
                 R"({"errNo":0,"data":{"seat":3,"name":"bench"}})"},
        // A string's escapes are read before its secrets are looked for; the masked text keeps the string's
        // written form, escapes included, and stays JSON.
        MaskCase{"nameWithAnEscape", R"({"to\u006ben":"hunter2pass"})", R"({"to\u006ben":"hu****"})"},
        MaskCase{"escapedQuoteEndsTheKeptPart", R"({"token":"abc\"defghijklmnop"})", R"({"token":"abc\"****"})"},
        MaskCase{"escapedCharacterEndsTheKeptPart", R"({"token":"abc\u00e4defghijklmnop"})", R"({"token":"abc****"})"},
        MaskCase{"escapedCharacterInSecretArray", R"({"keys":["ab\u00e4defghijklmnop"],"n":1})",
                 R"({"keys":["ab\u00e4****"],"n":1})"},
        MaskCase{"quotedPairInJsonString", R"({"h":"token=\"hunter2pass\"; x=1"})",
                 R"({"h":"token=\"hu****\"; x=1"})"},
        MaskCase{"quotedCookieInJsonString", R"({"h":"Set-Cookie: session=\"hunter2pass\"; Path=/"})",
                 R"({"h":"Set-Cookie: sess****"})"},
        MaskCase{"escapedItemKeepsItsOtherEscapes", R"(["{\"t\":\"\u4e2d\/x\",\"key\":\"ab\u0063defgh\"}"])",
                 R"(["{\"t\":\"\u4e2d\/x\",\"key\":\"ab****\"}"])"},
        // A quoted value after a secret's name or a secret-named header is masked where an unquoted one is:
        // a header's value runs to the line's end, quotes and all.
        MaskCase{"setCookieQuoted", "Set-Cookie: session=\"hunter2pass\"; Path=/\r\nX-Uid: 7",
                 "Set-Cookie: sess****\r\nX-Uid: 7"},
        MaskCase{"cookieQuoted", "Cookie: sid=\"hunter2pass\"", "Cookie: sid=****"},
        MaskCase{"pairQuoted", "a=1&token=\"hunter2pass\"&b=2", "a=1&token=\"hu****\"&b=2"},
        MaskCase{"pairQuotedWithEscapedQuote", "token=\"hunter\\\"2pass\" next", "token=\"hu****\" next"},
        MaskCase{"pairSingleQuoted", "token='hunter2pass' next", "token='hu****' next"},
        MaskCase{"pairQuotedUnterminated", "token=\"hunter2pass", "token=\"hu****"},
        MaskCase{"bearerQuoted", "Authorization: Bearer \"hunter2pass\"", "Authorization: Bear****"},
        MaskCase{"digestQuoted",
                 "Authorization: Digest username=\"bob\", realm=\"lessons\", nonce=\"dcd98b7102dd2f0e\", "
                 "uri=\"/x\", response=\"6629fae49393a05397450978507c4ef1\"\r\nX-Uid: 7",
                 "Authorization: Dige****\r\nX-Uid: 7"}),
    [](const auto& info) { return std::string(info.param.name); });

class SecretUrl : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretUrl, MasksPasswordAndSecretQueryValues) { EXPECT_EQ(maskSecretsInText(GetParam().input), GetParam().masked); }

INSTANTIATE_TEST_SUITE_P(
    Urls, SecretUrl,
    testing::Values(MaskCase{"plain", "http://host:80/a/b?x=1", "http://host:80/a/b?x=1"},
                    MaskCase{"userAndPassword", "https://me:verysecret@host/p", "https://me:ve****@host/p"},
                    MaskCase{"userOnly", "https://me@host/p", "https://me@host/p"},
                    MaskCase{"atInPathOnly", "http://host/a@b", "http://host/a@b"},
                    MaskCase{"queryToken", "http://host/p?uid=1&access_token=0123456789abcdef",
                             "http://host/p?uid=1&access_token=0123****"},
                    MaskCase{"noScheme", "host/p?key=abcdefgh", "host/p?key=ab****"},
                    MaskCase{"inLogLine", "url=ftp://u:p4ssw0rdX@h/x done", "url=ftp://u:p4****@h/x done"},
                    MaskCase{"inJsonString", R"({"url":"https://a:bcdefghi@h"})", R"({"url":"https://a:bc****@h"})"},
                    MaskCase{"schemeOnly", "see ://", "see ://"},
                    // The user information runs to the last '@' before the authority ends: a password may
                    // hold raw '@'s, and an '@' after the host's end is no part of it.
                    MaskCase{"rawAtInPassword", "https://user:abcd@efghijklmnop@host/", "https://user:abcd****@host/"},
                    MaskCase{"severalAtsInPassword", "https://u:a@b@c@defghijk@host/p", "https://u:a@****@host/p"},
                    MaskCase{"colonAndAtInPassword", "https://u:ab:cd@ef@h/", "https://u:ab****@h/"},
                    MaskCase{"rawAtBeforeAPort", "https://u:abcd@efgh@host:8080/", "https://u:ab****@host:8080/"},
                    MaskCase{"atAfterSlash", "https://u:abcdefgh@host/x@y", "https://u:ab****@host/x@y"},
                    MaskCase{"atAfterQuery", "https://u:abcdefgh@host?q=a@b", "https://u:ab****@host?q=a@b"},
                    MaskCase{"atAfterFragment", "https://u:abcdefgh@host#a@b", "https://u:ab****@host#a@b"},
                    MaskCase{"atAfterBlank", "https://u:abcd@efgh@h next@x", "https://u:ab****@h next@x"},
                    MaskCase{"colonAndAtInPathOnly", "https://host:80/a:b@c", "https://host:80/a:b@c"},
                    MaskCase{"userWithRawAtOnly", "https://me@host@other/p", "https://me@host@other/p"},
                    MaskCase{"emptyPassword", "https://user:@host/", "https://user:@host/"},
                    MaskCase{"passwordOfAtFirst", "https://user:@abcdefgh@host/", "https://user:@a****@host/"},
                    MaskCase{"atAtTheEnd", "https://user:abcdefgh@", "https://user:ab****@"},
                    MaskCase{"rawAtThenAtAtTheEnd", "https://user:abcd@efgh@", "https://user:ab****@"},
                    MaskCase{"secondUrlAfter", "https://u:abcd@efgh@h/ then http://v:ijkl@mnop@g/",
                             "https://u:ab****@h/ then http://v:ij****@g/"},
                    MaskCase{"rawAtInJsonString", R"({"url":"https://a:bcd@efghi@h"})", R"({"url":"https://a:bc****@h"})"},
                    // A backslash does not end the user information (browsers end a web URL's authority
                    // there): the masking reads too far rather than too short.
                    MaskCase{"backslashInPassword", "https://u:ab\\cd@efgh@h/", "https://u:ab****@h/"},
                    MaskCase{"backslashAfterHost", "https://u:abcdefgh@h\\x@y/", "https://u:ab****@y/"},
                    // As POCO's writer and many services write a URL in a JSON string: slashes escaped.
                    MaskCase{"escapedSlashesInJsonString", R"({"u":"https:\/\/a:bcd@efghi@h\/x@y"})",
                             R"({"u":"https:\/\/a:bc****@h\/x@y"})"},
                    MaskCase{"escapedSlashesUserOnly", R"({"u":"https:\/\/me@h\/x"})", R"({"u":"https:\/\/me@h\/x"})"},
                    MaskCase{"escapedSlashesInLogLine", R"(data: "url" : "ftp:\/\/u:p4ssw0rdX@h")",
                             R"(data: "url" : "ftp:\/\/u:p4****@h")"},
                    // Every escape a JSON string may spell a URL's parts with is read; the masked URL keeps
                    // its escapes as written.
                    MaskCase{"escapedAtInJsonString", R"({"url":"https://user:hunter2pass\u0040example.com/x"})",
                             R"({"url":"https://user:hu****\u0040example.com/x"})"},
                    MaskCase{"escapedSlashesAsCodes",
                             R"({"url":"https:\u002f\u002fuser:hunter2pass@example.com/x"})",
                             R"({"url":"https:\u002f\u002fuser:hu****@example.com/x"})"},
                    MaskCase{"escapedSchemeColon", R"({"url":"https\u003a//user:hunter2pass@example.com/x"})",
                             R"({"url":"https\u003a//user:hu****@example.com/x"})"},
                    MaskCase{"escapedPasswordColon", R"({"url":"https://user\u003ahunter2pass@example.com/x"})",
                             R"({"url":"https://user\u003ahu****@example.com/x"})"},
                    MaskCase{"escapedEqualsInQuery", R"({"url":"https://h/p?uid=1&token\u003dhunter2pass"})",
                             R"({"url":"https://h/p?uid=1&token\u003dhu****"})"},
                    MaskCase{"escapeInKeptPartOfPassword", R"({"url":"https://u:ab\u00e4cdefghijklmnop@h/"})",
                             R"({"url":"https://u:ab\u00e4****@h/"})"},
                    MaskCase{"escapedAtInItemText", R"(["{\"u\":\"https://u:hunter2pass\\u0040h/\"}"])",
                             R"(["{\"u\":\"https://u:hu****\\u0040h/\"}"])"},
                    // A text cut before the user information's '@': what follows the ':' up to the text's end
                    // (or the end of a string that never closes) is a password cut short unless it is a port.
                    MaskCase{"cutBeforeAt", "https://user:s3cretPassw0rdXYZ", "https://user:s3cr****"},
                    MaskCase{"cutBeforeAtInLogLine", "redirected to https://u:hunter2pass",
                             "redirected to https://u:hu****"},
                    MaskCase{"cutBeforeAtInJsonString", R"({"url":"https://alice:s3cretPassw0rdXYZ)",
                             R"({"url":"https://alice:s3cr****)"},
                    MaskCase{"cutBeforeAtBehindEscapedSlashes", R"({"url":"https:\/\/alice:s3cretPassw0rdXYZ)",
                             R"({"url":"https:\/\/alice:s3cr****)"},
                    MaskCase{"cutBeforeAtInItemText", R"(["{\"u\":\"https://alice:s3cretPassw0rdXYZ)",
                             R"(["{\"u\":\"https://alice:s3cr****)"},
                    MaskCase{"cutBeforeAtWithAColonInThePassword", "https://u:ab:cdefgh", "https://u:ab****"},
                    MaskCase{"cutBeforeAtDigitsThenMore", "https://u:8080x", "https://u:****"},
                    MaskCase{"hostAndPortAtTheEnd", "connecting to wss://host:443", "connecting to wss://host:443"},
                    MaskCase{"hostAtTheEnd", "https://host", "https://host"},
                    MaskCase{"colonAtTheEnd", "https://user:", "https://user:"},
                    MaskCase{"userThenHostAndPortAtTheEnd", "https://me@host:8080", "https://me@host:8080"},
                    MaskCase{"bracketedHostAndPortAtTheEnd", "ws://[::1]:8080", "ws://[::1]:8080"},
                    MaskCase{"bracketedHostAtTheEnd", "ws://[::1]", "ws://[::1]"},
                    MaskCase{"bracketedHostCutShort", "ws://[fe80::1", "ws://[fe80::1"},
                    MaskCase{"hostAndPortInStringCutShort", R"({"u":"http://127.0.0.1:8080)",
                             R"({"u":"http://127.0.0.1:8080)"},
                    MaskCase{"colonsWithoutAuthority", "state:ready user:alice at 12:30:45",
                             "state:ready user:alice at 12:30:45"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts of 8 MB (a long-connection frame may carry 16), made of one piece many times over: the text after
// a "://" is looked at only up to where a URL's user information could end, a string's escapes are read
// once per level of nesting and a quoted value once, so one such text is masked in one pass (the
// classroom masks pushed values on its GUI thread).
// Each shape is a case of its own: every one masks 8 MB, which under the sanitizers is seconds of a
// loaded machine's time, and the per-case limit is meant for one such text, not for all of them.
struct SecretUrlsAtSizeCase {
  const char* what;
  std::string piece;
  std::string maskedPiece;
  std::string end;  // after the pieces
  std::string maskedEnd;
  std::string begin = "";  // before the pieces
  std::string maskedBegin = "";
};

const SecretUrlsAtSizeCase kSecretUrlsAtSizeCases[] = {
    {"schemes alone", "://", "://", "", ""},
    {"schemes, then a password", "://", "://", "https://u:abcdefghijklmnop@h", "https://u:abcd****@h"},
    {"schemes and colons, then an at sign", "://a:", "://a:", "@h", "@h"},
    {"schemes and colons, then a password cut short", "://a:", "://a:", "https://u:abcdefghijklmnop",
     "https://u:abcd****"},
    {"URLs with a password", "x://user:abcdefgh@h/", "x://user:ab****@h/", "", ""},
    {"URLs with a raw '@' in the password", "x://u:ab@cdefgh@h/", "x://u:ab****@h/", "", ""},
    {"schemes and at signs", "://a:@@@", "://a:****@", "", ""},
    {"escaped schemes, then a password", ":\\/\\/", ":\\/\\/", "https:\\/\\/u:abcdefghijklmnop@h",
     "https:\\/\\/u:abcd****@h"},
    {"URLs with escaped slashes and a password", "x:\\/\\/u:abcdefgh@h\\/", "x:\\/\\/u:ab****@h\\/", "", ""},
    {"URLs with a user only", "s://me@h ", "s://me@h ", "", ""},
    {"strings with an escaped at sign", R"({"u":"x://u:abcdefgh\u0040h/"},)", R"({"u":"x://u:ab****\u0040h/"},)",
     "", ""},
    {"one string of escaped URLs", R"(x:\u002f\u002fu:abcdefgh\u0040h\u002f )",
     R"(x:\u002f\u002fu:ab****\u0040h\u002f )", "\"}", "\"}", "{\"u\":\"", "{\"u\":\""},
    {"item texts with escaped names", R"("{\"to\\u006ben\":\"abcdefgh\"}",)",
     R"("{\"to\\u006ben\":\"ab****\"}",)", "", ""},
    {"quoted values", R"(token="abcdefgh"; )", R"(token="ab****"; )", "", ""},
    {"quoted values, one unterminated", R"(token="abcdefgh"; )", R"(token="ab****"; )", R"(token="abcdefgh)",
     R"(token="ab****)"},
    {"header lines with quoted values", "Cookie: a=\"abcdefgh\"\n", "Cookie: a=****\n", "", ""},
    {"item texts in a string that never closes", R"({\"token\":\"abcdefgh\"},)", R"({\"token\":\"ab****\"},)", "",
     "", "[\"", "[\""},
};

class SecretUrlsAtSize : public ::testing::TestWithParam<SecretUrlsAtSizeCase> {};

TEST_P(SecretUrlsAtSize, ManySchemesWithAndWithoutUserInformation) {
  constexpr size_t kTextBytes = 8u << 20;
  const SecretUrlsAtSizeCase& c = GetParam();
  SCOPED_TRACE(c.what);
  std::string text;
  std::string masked;
  const size_t pieces = kTextBytes / c.piece.size();
  text.reserve(c.begin.size() + pieces * c.piece.size() + c.end.size());
  masked.reserve(c.maskedBegin.size() + pieces * c.maskedPiece.size() + c.maskedEnd.size());
  text += c.begin;
  masked += c.maskedBegin;
  for (size_t n = 0; n < pieces; ++n) {
    text += c.piece;
    masked += c.maskedPiece;
  }
  text += c.end;
  masked += c.maskedEnd;
  const std::string result = maskSecretsInText(text);
  EXPECT_EQ(result.size(), masked.size());
  EXPECT_TRUE(result == masked);  // not EXPECT_EQ: it would print both texts
}

INSTANTIATE_TEST_SUITE_P(Shapes, SecretUrlsAtSize, ::testing::ValuesIn(kSecretUrlsAtSizeCases),
                         [](const ::testing::TestParamInfo<SecretUrlsAtSizeCase>& info) {
                           std::string name;
                           for (const char* at = info.param.what; *at; ++at) {
                             if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
                           }
                           return name + "_" + std::to_string(info.index);
                         });

// A secret's object or array value nested far deeper than any parser takes: its values are masked in one
// pass that counts the nesting, with no call per level for the text's depth to exhaust the stack.
TEST(SecretValuesAtDepth, NestingIsCountedNotRecursed) {
  constexpr size_t kLevels = 1u << 20;
  for (const std::string open : {"[", "{\"a\":"}) {
    SCOPED_TRACE(open);
    const std::string close = open == "[" ? "]" : "}";
    std::string text = "{\"session\":";
    std::string masked = text;
    for (size_t n = 0; n < kLevels; ++n) {
      text += open;
      masked += open;
    }
    text += "1234567890123456";
    masked += "\"1234****\"";
    for (size_t n = 0; n < kLevels; ++n) {
      text += close;
      masked += close;
    }
    text += ",\"token\":\"abcdefgh\"}";
    masked += ",\"token\":\"ab****\"}";
    const std::string result = maskSecretsInText(text);
    EXPECT_EQ(result.size(), masked.size());
    EXPECT_TRUE(result == masked);  // not EXPECT_EQ: it would print both texts
  }
}

TEST(SecretNames, AnyCaseAndCompoundNames) {
  for (const char* name : {"token", "X-Auth-Token", "appKey", "PASSWORD", "pwd", "signature", "lumuss", "sessionId"}) {
    EXPECT_TRUE(isSecretName(name)) << name;
  }
  for (const char* name : {"uid", "fr", "fm", "status", "param", ""}) {
    EXPECT_FALSE(isSecretName(name)) << name;
  }
}

}  // namespace

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Answers to an RTSP 401: Basic (RFC 7617) and Digest in its RFC 2069 form (no qop),
// which is what camera firmware expects.
namespace RTSPAuth {

enum class Scheme { basic, digest };

struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;  // empty when the challenge had none
};

struct Challenge {
    Scheme scheme = Scheme::basic;
    DigestChallenge digest;  // only for Scheme::digest
};

// Reads a "Digest realm=..., nonce=..." value. Keys other than realm, nonce and opaque
// (qop, algorithm, stale, ...) are ignored. No value without both realm and nonce.
std::optional<DigestChallenge> parseDigestChallenge(std::string_view value);

// Picks the challenge to answer from every WWW-Authenticate value of a 401: the first
// usable Digest challenge wins over Basic, wherever it stands.
std::optional<Challenge> chooseChallenge(const std::vector<std::string_view>& values);

// MD5 (RFC 1321) as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view text);

// RFC 2069 response: MD5(MD5(user:realm:password):nonce:MD5(method:uri)).
std::string digestResponse(std::string_view username, std::string_view password, const DigestChallenge& challenge,
                           std::string_view method, std::string_view uri);

// The header line (without line end) that answers challenge for one request. An empty
// uri counts as "/".
std::string authorizationLine(const Challenge& challenge, std::string_view username, std::string_view password,
                              std::string_view method, std::string_view uri);

}  // namespace RTSPAuth

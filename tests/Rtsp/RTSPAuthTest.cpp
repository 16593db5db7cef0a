#include "Rtsp/RTSPAuth.h"

#include <gtest/gtest.h>

namespace {

// RFC 2617, section 3.5.
const RTSPAuth::DigestChallenge kRfcChallenge{"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                                              "5ccc069c403ebaf9f0171e9517f40e41"};

TEST(RTSPAuth, DigestMatchesRfc2617WorkedExample)
{
    const std::string ha1 = RTSPAuth::md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = RTSPAuth::md5Hex("GET:/dir/index.html");
    EXPECT_EQ(ha1, "939e7578ed9e3c518a452acee763bce9");
    EXPECT_EQ(ha2, "39aff3a2bab6126f332b942af96d3366");
    // The example's qop=auth response, from the same two hashes.
    EXPECT_EQ(RTSPAuth::md5Hex(ha1 + ":" + kRfcChallenge.nonce + ":00000001:0a4f113b:auth:" + ha2),
              "6629fae49393a05397450978507c4ef1");
    // Cameras expect the RFC 2069 form without qop: MD5(HA1:nonce:HA2).
    EXPECT_EQ(RTSPAuth::digestResponse("Mufasa", "Circle Of Life", kRfcChallenge, "GET", "/dir/index.html"),
              "670fd8c2df070c60b045671b8b24ff02");
}

TEST(RTSPAuth, AuthorizationLines)
{
    const RTSPAuth::Challenge digest{RTSPAuth::Scheme::digest, kRfcChallenge};
    EXPECT_EQ(RTSPAuth::authorizationLine(digest, "Mufasa", "Circle Of Life", "GET", "/dir/index.html"),
              "Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
              "response=\"670fd8c2df070c60b045671b8b24ff02\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");

    RTSPAuth::Challenge noOpaque = digest;
    noOpaque.digest.opaque.clear();
    const std::string line = RTSPAuth::authorizationLine(noOpaque, "u", "p", "DESCRIBE", "");
    EXPECT_NE(line.find("uri=\"/\""), std::string::npos) << line;
    EXPECT_EQ(line.find("opaque"), std::string::npos) << line;
    EXPECT_NE(line.find("response=\"" + RTSPAuth::digestResponse("u", "p", noOpaque.digest, "DESCRIBE", "/")),
              std::string::npos);

    // A quote in the user name is escaped, so it cannot close the value early.
    EXPECT_NE(RTSPAuth::authorizationLine(noOpaque, "a\"b", "p", "PLAY", "/").find("username=\"a\\\"b\""),
              std::string::npos);

    EXPECT_EQ(RTSPAuth::authorizationLine({RTSPAuth::Scheme::basic, {}}, "admin", "secret", "OPTIONS", "/"),
              "Authorization: Basic YWRtaW46c2VjcmV0");
}

TEST(RTSPAuth, ParsesDigestChallenges)
{
    const auto full = RTSPAuth::parseDigestChallenge(
        "Digest realm=\"IP Camera(C1234)\", nonce=\"a1b2,c3\", qop=\"auth\", algorithm=MD5, stale=FALSE, opaque=\"op\"");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->realm, "IP Camera(C1234)");
    EXPECT_EQ(full->nonce, "a1b2,c3") << "a comma inside quotes belongs to the value";
    EXPECT_EQ(full->opaque, "op");

    const auto unquoted = RTSPAuth::parseDigestChallenge("DIGEST REALM=r ,Nonce= n ");
    ASSERT_TRUE(unquoted);
    EXPECT_EQ(unquoted->realm, "r");
    EXPECT_EQ(unquoted->nonce, "n");
    EXPECT_EQ(unquoted->opaque, "");

    EXPECT_FALSE(RTSPAuth::parseDigestChallenge("Digest realm=\"r\""));
    EXPECT_FALSE(RTSPAuth::parseDigestChallenge("Digest nonce=\"n\", realm=\"\""));
    EXPECT_FALSE(RTSPAuth::parseDigestChallenge("Basic realm=\"r\""));
    EXPECT_FALSE(RTSPAuth::parseDigestChallenge(""));
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string_view> values;
    std::optional<RTSPAuth::Scheme> scheme;
};

class ChallengeChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChallengeChoiceTest, PrefersDigest)
{
    const auto chosen = RTSPAuth::chooseChallenge(GetParam().values);
    ASSERT_EQ(chosen.has_value(), GetParam().scheme.has_value());
    if (chosen) {
        EXPECT_EQ(chosen->scheme, *GetParam().scheme);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChallengeChoiceTest,
    testing::Values(
        ChoiceCase{"DigestFirst", {"Digest realm=\"r\", nonce=\"n\"", "Basic realm=\"r\""}, RTSPAuth::Scheme::digest},
        ChoiceCase{"BasicFirst", {"Basic realm=\"r\"", "Digest realm=\"r\", nonce=\"n\""}, RTSPAuth::Scheme::digest},
        ChoiceCase{"BasicAndBrokenDigest", {"Digest realm=\"r\"", "basic realm=\"r\""}, RTSPAuth::Scheme::basic},
        ChoiceCase{"DigestWithoutNonce", {"Digest realm=\"r\""}, std::nullopt},
        ChoiceCase{"OtherScheme", {"Bearer realm=\"r\""}, std::nullopt},
        ChoiceCase{"None", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

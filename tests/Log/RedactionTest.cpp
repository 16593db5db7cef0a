#include "Log/Redaction.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* input;
    const char* address;
    const char* user;
    const char* password;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SeparatesCredentials)
{
    const SplitCase& c = GetParam();
    const Redaction::SplitAddress result = Redaction::split(QString::fromUtf8(c.input));
    EXPECT_EQ(result.address, QString::fromUtf8(c.address));
    EXPECT_EQ(result.user, QString::fromUtf8(c.user));
    EXPECT_EQ(result.password, QString::fromUtf8(c.password));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    testing::Values(
        SplitCase{"rtsp://admin:secret@192.168.1.10:554/stream1", "rtsp://192.168.1.10:554/stream1", "admin", "secret"},
        SplitCase{"rtsp://admin@cam/live", "rtsp://cam/live", "admin", ""},
        SplitCase{"rtsp://admin:p@ss@cam/live", "rtsp://cam/live", "admin", "p@ss"},
        SplitCase{"rtsp://admin:a:b:c@cam", "rtsp://cam", "admin", "a:b:c"},
        SplitCase{"rtsp://us%40er:p%3Aw%40d@cam/x", "rtsp://cam/x", "us@er", "p:w@d"},
        SplitCase{"rtsp://admin:100%@cam/x", "rtsp://cam/x", "admin", "100%"},
        SplitCase{"rtsp://admin:%ZZ@cam/x", "rtsp://cam/x", "admin", "%ZZ"},
        SplitCase{"rtsp://admin:%FF@cam/x", "rtsp://cam/x", "admin", "%FF"},
        SplitCase{"rtsp://cam/path@x", "rtsp://cam/path@x", "", ""},
        // The "@" in the path is not the end of the user-info: the host comes first.
        SplitCase{"rtsp://u:p@cam/path@x", "rtsp://cam/path@x", "u", "p"},
        SplitCase{"rtsp://10.0.0.2:554/path@x", "rtsp://10.0.0.2:554/path@x", "", ""},
        SplitCase{"rtsp://[fe80::1]:554/p@x", "rtsp://[fe80::1]:554/p@x", "", ""},
        SplitCase{"rtsp://admin:pa/ss@cam/live", "rtsp://cam/live", "admin", "pa/ss"},
        SplitCase{"rtsp://admin:pa/ss@192.168.1.10:554/s", "rtsp://192.168.1.10:554/s", "admin", "pa/ss"},
        // A host and port before the first "/", "?" or "#", dotted or not, is the host:
        // an "@" after it is in the path or query, however the text around it reads.
        SplitCase{"rtsp://nvr:554/Streaming/Channels/101?auth=a@b", "rtsp://nvr:554/Streaming/Channels/101?auth=a@b", "",
                  ""},
        SplitCase{"rtsp://localhost:8554/live@x", "rtsp://localhost:8554/live@x", "", ""},
        SplitCase{"rtsp://摄像头:554/live@x", "rtsp://摄像头:554/live@x", "", ""},
        // Read either way (password "12/34", or host "admin" and port 12): nothing moves.
        SplitCase{"rtsp://admin:12/34@cam/s", "rtsp://admin:12/34@cam/s", "", ""},
        SplitCase{"rtsp://admin:12/34@192.168.1.10:554/s", "rtsp://admin:12/34@192.168.1.10:554/s", "", ""},
        // A camera's address has no query or fragment before its path: a "?" or "#" ahead
        // of any "/" with an "@" after it is in the user-info.
        SplitCase{"rtsp://admin:1234#abcd@192.168.1.10:554/s", "rtsp://192.168.1.10:554/s", "admin", "1234#abcd"},
        SplitCase{"rtsp://admin:2024?x@192.168.1.10:554/s", "rtsp://192.168.1.10:554/s", "admin", "2024?x"},
        SplitCase{"rtsp://admin:12?a/b@cam/live@x", "rtsp://cam/live@x", "admin", "12?a/b"},
        SplitCase{"rtsp://nvr:554?auth=a@b", "rtsp://b", "nvr", "554?auth=a"},
        SplitCase{"rtsp://my_nvr:554#a@b", "rtsp://b", "my_nvr", "554#a"},
        SplitCase{"rtsp://cam?x/y@z/s", "rtsp://z/s", "cam?x/y", ""},
        SplitCase{"rtsp://admin:12a/34@cam/s", "rtsp://cam/s", "admin", "12a/34"},
        SplitCase{"rtsp://admin:99999/34@cam/s", "rtsp://cam/s", "admin", "99999/34"},
        SplitCase{"rtsp://admin:/34@cam/s", "rtsp://cam/s", "admin", "/34"},
        SplitCase{" \trtsp://cam/live\t ", "rtsp://cam/live", "", ""},
        SplitCase{"  cam/stream1 ", "cam/stream1", "", ""},
        SplitCase{"rtsp://用户:密码@cam/x", "rtsp://cam/x", "用户", "密码"},
        SplitCase{"", "", "", ""}));

struct MaskCase {
    const char* input;
    const char* expected;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class MaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, HidesPassword)
{
    EXPECT_EQ(Redaction::mask(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    testing::Values(MaskCase{"rtsp://admin:secret@10.0.0.2/s", "rtsp://admin:***@10.0.0.2/s"},
                    MaskCase{"rtsp://admin@10.0.0.2/s", "rtsp://admin@10.0.0.2/s"},
                    MaskCase{"rtsp://admin:secret@cam/a@b", "rtsp://admin:***@cam/a@b"},
                    MaskCase{"rtsp://ad%40min:secret@cam", "rtsp://ad%40min:***@cam"},
                    MaskCase{"rtsp://a:p@ss@cam:554", "rtsp://a:***@cam:554"},
                    MaskCase{"cam/a:b@c", "cam/a:b@c"},
                    MaskCase{"rtsp://cam/path@x", "rtsp://cam/path@x"},
                    MaskCase{"rtsp://10.0.0.2:554/path@x", "rtsp://10.0.0.2:554/path@x"},
                    // A password holding "/" must not leak through the authority rule.
                    MaskCase{"rtsp://admin:pa/ss@10.0.0.2:554/s", "rtsp://admin:***@10.0.0.2:554/s"},
                    MaskCase{"rtsp://admin:12a/34@cam/s", "rtsp://admin:***@cam/s"},
                    // What either reading takes as a password is hidden, also where the
                    // address is read as host "admin", port 12, and so not split.
                    MaskCase{"rtsp://admin:12/34@cam/s", "rtsp://admin:***@cam/s"},
                    MaskCase{"rtsp://admin:12/34@192.168.1.10:554/s", "rtsp://admin:***@192.168.1.10:554/s"},
                    MaskCase{"rtsp://admin:1234#abcd@192.168.1.10:554/s", "rtsp://admin:***@192.168.1.10:554/s"},
                    MaskCase{"rtsp://admin:2024?x@192.168.1.10:554/s", "rtsp://admin:***@192.168.1.10:554/s"},
                    MaskCase{"rtsp://nvr:554/Streaming/Channels/101?auth=a@b", "rtsp://nvr:***@b"},
                    MaskCase{"rtsp://localhost:8554/live@x", "rtsp://localhost:***@x"},
                    // Blanks after the address do not change where its user-info ends.
                    MaskCase{"rtsp://u:a/b@c/d@10.0.0.1 ", "rtsp://u:***@10.0.0.1 "},
                    MaskCase{"rtsp://cam.lan:554/p@x", "rtsp://cam.lan:554/p@x"},
                    MaskCase{"http://user:a/b/c@host", "http://user:***@host"},
                    MaskCase{"rtsp://admin:x@y/z@192.168.1.10:554/stream1", "rtsp://admin:***@192.168.1.10:554/stream1"},
                    MaskCase{"rtsp://[fe80::1]:554/p@x", "rtsp://[fe80::1]:554/p@x"}));

// Passwords a user may type, each written raw into the user-info before a host: mask
// leaves nothing of it, and split hands it back whole with the clean address, unless the
// address also reads as host "admin" and a port.
TEST(AwkwardPasswords, NeverSurviveMaskAndComeBackFromSplit)
{
    struct {
        const char* inAddress;
        const char* password;  // as split returns it (percent-decoded); null: not split
    } passwords[] = {
        {"pa/ss", "pa/ss"},
        {"a/b@c", "a/b@c"},
        {"x@y/z", "x@y/z"},
        {"p@ss", "p@ss"},
        {"a:b:c", "a:b:c"},
        {"/", "/"},
        {"@", "@"},
        {"//@@", "//@@"},
        {":@/", ":@/"},
        {"100%", "100%"},
        {"%2F%40", "/@"},
        {"pass word", "pass word"},
        {" lead and trail ", " lead and trail "},
        {"密码/@é", "密码/@é"},
        {"ü:@/ 9%", "ü:@/ 9%"},
        {"1234#abcd", "1234#abcd"},
        {"2024?x", "2024?x"},
        {"0#/@", "0#/@"},
        {"12/34", nullptr},
        {"554/live@x", nullptr},
        {"8554/a?b#", nullptr},
    };
    const char* hosts[] = {"192.168.1.10:554/stream1", "cam.lan/live", "[fe80::1]:554/s", "10.0.0.2", "cam.lan/a@b"};
    for (const auto& p : passwords) {
        for (const char* host : hosts) {
            const QString tail = QString::fromUtf8(host);
            const QString address = QStringLiteral("rtsp://admin:") + QString::fromUtf8(p.inAddress) + u'@' + tail;
            EXPECT_EQ(Redaction::mask(address), QStringLiteral("rtsp://admin:***@") + tail) << address.toStdString();
            const Redaction::SplitAddress split = Redaction::split(address);
            EXPECT_EQ(split.address, p.password ? QStringLiteral("rtsp://") + tail : address) << address.toStdString();
            EXPECT_EQ(split.user, p.password ? QStringLiteral("admin") : QString()) << address.toStdString();
            EXPECT_EQ(split.password, QString::fromUtf8(p.password)) << address.toStdString();
        }
    }
}

// A long address with many "@" (a hand-edited list) is read in one pass, and a password
// of them still does not survive.
TEST(LongAddresses, ManyAtSignsAreMaskedAndSplit)
{
    QString password = QStringLiteral("/");
    for (int i = 0; i < 100000; ++i)
        password += QStringLiteral("@x");
    const QString address = QStringLiteral("rtsp://admin:") + password + QStringLiteral("@10.0.0.2/s");
    EXPECT_EQ(Redaction::mask(address), QStringLiteral("rtsp://admin:***@10.0.0.2/s"));
    EXPECT_EQ(Redaction::split(address).password, password);
    const QString path = QStringLiteral("rtsp://10.0.0.2:554/") + password;
    EXPECT_EQ(Redaction::mask(path), path);
}

TEST(MaskQueryToken, ReplacesOnlyTokenItems)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://gw/snap?token=abc", "http://gw/snap?token=***"},
        {"http://gw/snap?a=1&token=abc&b=2", "http://gw/snap?a=1&token=***&b=2"},
        {"http://gw/snap?TOKEN=abc", "http://gw/snap?token=***"},
        {"http://gw/snap?token=a&x=1&Token=b", "http://gw/snap?token=***&x=1&token=***"},
        {"http://gw/snap?access_token=abc", "http://gw/snap?access_token=abc"},
        {"http://gw/snap?token", "http://gw/snap?token"},
        {"http://gw/snap?a=1&&token=x&", "http://gw/snap?a=1&token=***"},
        {"http://gw/snap?token=x#frag", "http://gw/snap?token=***"},
        {"http://gw/snap?a=1&&b=2&", "http://gw/snap?a=1&&b=2&"},
        {"http://gw/snap", "http://gw/snap"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Redaction::maskQueryToken(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

}  // namespace

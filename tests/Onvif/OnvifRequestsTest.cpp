/*
 * Pure tests of the request builders and reply readers, with no network involved. The builders are
 * checked against exact body text, and each body must also parse inside the SOAP envelope. The
 * readers take parsed trees from small hand-written XML covering malformed numbers, missing tokens
 * and prefixed names. The profile pickers, the automatic-preset filter and fault-reason extraction
 * are tested by case tables.
 */
#include "Core/TextTrim.h"
#include "Onvif/OnvifClient.h"

#include <gtest/gtest.h>

namespace {

namespace R = OnvifRequests;
// The schema namespace attribute that the builders put on each PanTilt and Zoom element.
const QString kTT = "xmlns=\"http://www.onvif.org/ver10/schema\"";

// Unparsable XML becomes an empty element, so a reader test on bad input sees an empty tree
// instead of failing here.
MiniXML::Element tree(const QString& xml)
{
    return MiniXML::parse(xml.toUtf8()).value_or(MiniXML::Element{});
}

// Covers escaping of &, <, > and " in tokens and names, and double-escaping of text that is
// already escaped. Speeds and positions are printed with four decimals, so -0.00004 becomes
// "-0.0000". A missing zoom drops the Zoom element from AbsoluteMove.
TEST(OnvifRequests, BodiesAreExactAndEscapeTokens)
{
    struct {
        QString body;
        QString expected;
    } cases[] = {
        {R::getServices(),
         "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>"},
        {R::getDeviceInformation(), "<tds:GetDeviceInformation/>"},
        {R::getProfiles(), "<trt:GetProfiles/>"},
        {R::getEventProperties(), "<tev:GetEventProperties/>"},
        {R::getPTZConfigurations(), "<tptz:GetConfigurations/>"},
        {R::getStreamURI("P&1", "TCP"),
         "<trt:GetStreamUri>\n  <trt:StreamSetup>\n    <trt:Stream>RTP-Unicast</trt:Stream>\n"
         "    <trt:Transport><trt:Protocol>TCP</trt:Protocol></trt:Transport>\n  </trt:StreamSetup>\n"
         "  <trt:ProfileToken>P&amp;1</trt:ProfileToken>\n</trt:GetStreamUri>"},
        {R::getPTZStatus("p1"), "<tptz:GetStatus><tptz:ProfileToken>p1</tptz:ProfileToken></tptz:GetStatus>"},
        {R::continuousMove("p1", 0.5, 0, 0, "PT3S"),
         "<tptz:ContinuousMove>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:Velocity>\n"
         "    <tptz:PanTilt x=\"0.5000\" y=\"0.0000\" " + kTT + "/>\n"
         "    <tptz:Zoom x=\"0.0000\" " + kTT + "/>\n  </tptz:Velocity>\n"
         "  <tptz:Timeout>PT3S</tptz:Timeout>\n</tptz:ContinuousMove>"},
        {R::continuousMove("p1", -0.00004, -1, 0.5, "PT1S"),
         "<tptz:ContinuousMove>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:Velocity>\n"
         "    <tptz:PanTilt x=\"-0.0000\" y=\"-1.0000\" " + kTT + "/>\n"
         "    <tptz:Zoom x=\"0.5000\" " + kTT + "/>\n  </tptz:Velocity>\n"
         "  <tptz:Timeout>PT1S</tptz:Timeout>\n</tptz:ContinuousMove>"},
        {R::stop("p1", true, true),
         "<tptz:Stop>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:PanTilt>true</tptz:PanTilt>\n"
         "  <tptz:Zoom>true</tptz:Zoom>\n</tptz:Stop>"},
        {R::stop("p1", true, false),
         "<tptz:Stop>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:PanTilt>true</tptz:PanTilt>\n"
         "  <tptz:Zoom>false</tptz:Zoom>\n</tptz:Stop>"},
        {R::absoluteMove("p1", 0, 0, std::nullopt),
         "<tptz:AbsoluteMove>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:Position>\n"
         "  <tptz:PanTilt x=\"0.0000\" y=\"0.0000\" " + kTT + "/>\n</tptz:Position>\n</tptz:AbsoluteMove>"},
        {R::absoluteMove("p1", 0.1, -0.2, 0.25),
         "<tptz:AbsoluteMove>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:Position>\n"
         "  <tptz:PanTilt x=\"0.1000\" y=\"-0.2000\" " + kTT + "/>\n"
         "  <tptz:Zoom x=\"0.2500\" " + kTT + "/>\n</tptz:Position>\n</tptz:AbsoluteMove>"},
        {R::gotoHomePosition("p1"),
         "<tptz:GotoHomePosition><tptz:ProfileToken>p1</tptz:ProfileToken></tptz:GotoHomePosition>"},
        {R::getPresets("<p>"), "<tptz:GetPresets><tptz:ProfileToken>&lt;p&gt;</tptz:ProfileToken></tptz:GetPresets>"},
        {R::gotoPreset("p1", "a\"b"),
         "<tptz:GotoPreset>\n  <tptz:ProfileToken>p1</tptz:ProfileToken>\n  <tptz:PresetToken>a&quot;b"
         "</tptz:PresetToken>\n</tptz:GotoPreset>"},
        {R::setPreset("p1", "Gate&Door<1>", std::nullopt),
         "<tptz:SetPreset><tptz:ProfileToken>p1</tptz:ProfileToken><tptz:PresetName>Gate&amp;Door&lt;1&gt;"
         "</tptz:PresetName></tptz:SetPreset>"},
        {R::setPreset("p1", "a&amp;b", QString("7")),
         "<tptz:SetPreset><tptz:ProfileToken>p1</tptz:ProfileToken><tptz:PresetName>a&amp;amp;b</tptz:PresetName>"
         "<tptz:PresetToken>7</tptz:PresetToken></tptz:SetPreset>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.body, c.expected);
        // Each body is well-formed inside the envelope.
        EXPECT_TRUE(MiniXML::parse(R::envelope(c.body).toUtf8()).has_value()) << c.body.toStdString();
    }
    EXPECT_EQ(R::ptzAction("Stop"), "http://www.onvif.org/ver20/ptz/wsdl/Stop");
    EXPECT_EQ(R::mediaAction("GetStreamUri"), "http://www.onvif.org/ver10/media/wsdl/GetStreamUri");
}

TEST(OnvifRequests, ReadsProfiles)
{
    // Profiles without a token, or with an empty token attribute, are dropped, and a nested token
    // is used only when the element has no attribute of its own. A leading space and "+" are
    // accepted in sizes. "1280.0" and a value beyond int range become 0. "-5" is kept as it is.
    const auto profiles = R::readProfiles(tree(
        "<r><Profiles token=\"a\"><Name>Main</Name><Enc><Resolution><Width> 1280</Width><Height>720</Height>"
        "</Resolution></Enc></Profiles>"
        "<Profiles token=\"b\"><Width>1280.0</Width><Height>-5</Height></Profiles>"
        "<Profiles><x><token token=\"nested\"/></x><Name></Name><Width>+640</Width><Height>99999999999</Height></Profiles>"
        "<Profiles token=\"\"><token token=\"ignored\"/></Profiles>"
        "<Profiles><Name>no token</Name></Profiles></r>"));
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0], (R::Profile{"a", "Main", 1280, 720}));
    // An empty or missing name falls back to the token.
    EXPECT_EQ(profiles[1], (R::Profile{"b", "b", 0, -5}));
    EXPECT_EQ(profiles[2], (R::Profile{"nested", "nested", 640, 0}));
    EXPECT_EQ(profiles[0].resolutionText(), "1280x720");
    // A zero width makes the resolution unknown even when the height is known.
    EXPECT_EQ((R::Profile{"t", "t", 0, 1080}.resolutionText()), QStringLiteral("未知分辨率"));
}

TEST(OnvifRequests, PicksProfiles)
{
    // Expected picks per table row. The sub pick is the smallest known size, and the main pick the
    // largest. Ties go to the earlier profile. Profiles with a zero dimension are skipped when any
    // profile has a known size. With all sizes unknown, the sub pick is the last and the main pick
    // the first, and a lone unknown profile gives no sub pick. 46341 squared exceeds the largest
    // 32-bit int, yet "big" must still rank above "small".
    auto p = [](const char* token, int w, int h) { return R::Profile{token, token, w, h}; };
    struct {
        QList<R::Profile> profiles;
        const char* sub;   // nullptr: none
        const char* main;
    } cases[] = {
        {{p("hd", 1920, 1080), p("sd", 640, 360), p("mid", 1280, 720)}, "sd", "hd"},
        {{p("a", 640, 360), p("b", 640, 360)}, "a", "a"},
        {{p("a", 0, 0), p("b", 0, 0), p("c", 0, 0)}, "c", "a"},
        {{p("only", 0, 0)}, nullptr, "only"},
        {{p("x", 0, 720), p("ok", 320, 240), p("y", 1920, 0)}, "ok", "ok"},
        {{p("big", 46341, 46341), p("small", 2, 2)}, "small", "big"},
        {{}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto sub = OnvifClient::pickSubStreamProfile(c.profiles);
        const auto main = OnvifClient::pickMainStreamProfile(c.profiles);
        EXPECT_EQ(sub ? sub->token : QString(), c.sub ? QString(c.sub) : QString());
        EXPECT_EQ(main ? main->token : QString(), c.main ? QString(c.main) : QString());
    }
}

TEST(OnvifRequests, ReadsStreamAddressStatusConfigurationsAndPresets)
{
    // Prefixes on MediaUri and Uri are ignored. A Uri outside MediaUri is not read.
    EXPECT_EQ(R::readStreamURI(tree("<r><m:MediaUri><t:Uri>rtsp://c/1</t:Uri><t:Timeout>PT0S</t:Timeout></m:MediaUri></r>")),
              (R::StreamURI{"rtsp://c/1", "PT0S"}));
    EXPECT_EQ(R::readStreamURI(tree("<r><Uri>rtsp://elsewhere</Uri></r>")), R::StreamURI{});

    const auto status = R::readPTZStatus(tree(
        "<r><Position><PanTilt x=\"0.5\" y=\"-0.25\"/></Position><MoveStatus><Zoom>IDLE</Zoom></MoveStatus></r>"));
    EXPECT_EQ(status, (R::PTZStatus{0.5, -0.25, std::nullopt}));
    // Coordinates are parsed strictly: a leading or trailing space, "abc", "nan" and a decimal
    // comma each give nullopt for that axis only, while exponent form such as "1e-1" is accepted.
    // Zoom inside MoveStatus is not a position.
    EXPECT_EQ(R::readPTZStatus(tree("<r><PanTilt x=\" 0.5\" y=\"1e-1\"/><Zoom x=\"abc\"/></r>")),
              (R::PTZStatus{std::nullopt, 0.1, std::nullopt}));
    EXPECT_EQ(R::readPTZStatus(tree("<r><PanTilt x=\"nan\" y=\"0,5\"/><Zoom x=\"1 \"/></r>")), R::PTZStatus{});
    EXPECT_EQ(R::readPTZStatus(tree("<r/>")), R::PTZStatus{});

    // An element with no token attribute is skipped, but an empty token attribute is kept.
    EXPECT_EQ(R::readPTZConfigurationTokens(tree(
                  "<r><PTZConfiguration token=\"c1\"/><PTZConfiguration/><PTZConfiguration token=\"\"/></r>")),
              QStringList({"c1", ""}));

    // Names are trimmed. Presets with no token are dropped, as are those whose name is empty,
    // equal to the token, or an automatic slot such as "Preset_2". "位置1" stays because it is not
    // one.
    const auto presets = R::readPresets(tree(
        "<r><Preset token=\"1\"><Name> 门口 </Name></Preset><Preset token=\"2\"><Name>Preset_2</Name></Preset>"
        "<Preset token=\"3\"/><Preset><Name>no token</Name></Preset><Preset token=\"Hall\"><Name>Hall</Name></Preset>"
        "<Preset token=\"5\"><Name>位置1</Name></Preset></r>"));
    EXPECT_EQ(presets, (QList<R::Preset>{{"1", QStringLiteral("门口")}, {"5", QStringLiteral("位置1")}}));
    EXPECT_EQ(R::readPresetToken(tree("<r><PresetToken>9</PresetToken></r>")), "9");
    EXPECT_EQ(R::readPresetToken(tree("<r/>")), "");
}

// A camera's oversized text is cut to a record's length; the others arrive as sent.
TEST(OnvifRequests, DeviceInformationTextsAreCutToARecordsLength)
{
    // Three times the limit in a multi-byte character, so the cut must count characters, not
    // bytes.
    const QString huge(kMaxRecordTextChars * 3, u'型');
    for (const char* key : {"Manufacturer", "Model", "FirmwareVersion", "SerialNumber", "HardwareId"}) {
        SCOPED_TRACE(key);
        QString xml = QStringLiteral("<r>");
        QMap<QString, QString> expected;
        for (const char* other : {"Manufacturer", "Model", "FirmwareVersion", "SerialNumber", "HardwareId"}) {
            const QString sent = qstrcmp(key, other) == 0 ? huge : QStringLiteral("v-") + QLatin1String(other);
            xml += QStringLiteral("<t:%1>%2</t:%1>").arg(QLatin1String(other), sent);
            expected.insert(QLatin1String(other), sent.left(kMaxRecordTextChars));
        }
        EXPECT_EQ(R::readDeviceInformation(tree(xml + QStringLiteral("</r>"))), expected);
    }
}

TEST(OnvifRequests, AutomaticPresetSlots)
{
    // Hidden names are a known prefix, an optional underscore, then digits in any script or a
    // single numeral character, plus the empty name. "ptz12", without an underscore, stays shown
    // while "preset05" is hidden. A bare prefix, a space or trailing letters keep a name shown.
    const char* hidden[] = {"Preset_3", "PTZ_12", "slot_7", "preset05", "PRESET_١٢", "preset_三", "slot_①", ""};
    const char* shown[] = {"preset_", "preset", "preset 1", "preset1a", "门口", "位置1", "ptz12", "slot_"};
    for (const char* name : hidden)
        EXPECT_TRUE(OnvifClient::isAutoPresetSlot("tok", QString::fromUtf8(name))) << name;
    for (const char* name : shown)
        EXPECT_FALSE(OnvifClient::isAutoPresetSlot("tok", QString::fromUtf8(name))) << name;
    // A name equal to its token is hidden, and the match is case-sensitive.
    EXPECT_TRUE(OnvifClient::isAutoPresetSlot("Gate", "Gate"));
    EXPECT_FALSE(OnvifClient::isAutoPresetSlot("Gate", "gate"));
}

TEST(OnvifRequests, FaultReasons)
{
    // The text expected when a Fault is present but yields no usable reason.
    const QString none = QStringLiteral("设备拒绝了该操作（响应中未给出 Reason）");
    struct {
        const char* text;
        std::optional<QString> reason;
    } cases[] = {
        {"", std::nullopt},
        {"<ok/>", std::nullopt},
        {"<s:Fault><s:Reason><s:Text xml:lang=\"en\">\n Not allowed \n</s:Text></s:Reason></s:Fault>", "Not allowed"},
        {"<fault/>", std::nullopt},
        {"<Fault>no text element</Fault>", none},
        {"<Fault><s:Text>   </s:Text><Text>later</Text></Fault>", none},
        {"<Fault><Text></Text><x:Text>second</x:Text></Fault>", "second"},
        {"<Fault><Text>a<b>c</b></Text><Text>d</Text></Fault>", "d"},
        {"<Fault><MyText a='1'>r</xText>", "r"},
        {"<Fault><Text>r</Tex>", none},
        {"<Fault><Text>r</Text", none},
    };
    // nullopt means no Fault element, and "fault" in lower case does not count. Otherwise the
    // reason is the trimmed text of a Text-suffixed element, and in the table's rows empty or
    // markup-holding Text elements give way to a later one. A mismatched closing tag still yields
    // "r", but a truncated closing tag, or whitespace-only text, gives the no-reason text.
    for (const auto& c : cases)
        EXPECT_EQ(OnvifClient::faultReason(QString::fromUtf8(c.text)), c.reason) << c.text;
}

}  // namespace

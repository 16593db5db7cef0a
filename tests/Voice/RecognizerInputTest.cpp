// Plain pieces of the recognizer command's plumbing: the JSON-line reader and the
// bounded audio queue of a recognition request.
#include "Voice/AudioLevel.h"
#include "Voice/RecognizerLineReader.h"
#include "Voice/SpeechRecognizer.h"
#include "VoiceFakes.h"

#include <gtest/gtest.h>

using Kind = RecognizerLine::Kind;

TEST(RecognizerInputTest, ReadsResultAndErrorLinesAndIgnoresTheRest)
{
    RecognizerLineReader reader;
    // Among these lines, the reader skips non-JSON, arrays, a line without text, a text that is
    // not a string, and a blank line. The last line has no newline yet, so it stays buffered.
    const QByteArray output = "{\"text\":\"显示\",\"final\":false}\n"
                              "not json\n"
                              "[1,2]\n"
                              "{\"final\":true}\n"
                              "{\"text\":3}\n"
                              "{\"error\":\"模型未加载\"}\n"
                              "\n"
                              "{\"text\":\"显示客厅\",\"final\":true}\n"
                              "{\"text\":\"半";
    std::vector<RecognizerLine> lines;
    // Slices of 7 bytes split lines, and also the multi-byte UTF-8 characters, across feeds, so
    // the reader must carry partial bytes over.
    for (qsizetype i = 0; i < output.size(); i += 7) {  // arrives in pieces
        for (RecognizerLine& line : reader.feed(QByteArrayView(output).sliced(i, std::min<qsizetype>(7, output.size() - i))))
            lines.push_back(line);
    }
    const std::vector<RecognizerLine> expected{
        {Kind::Result, QStringLiteral("显示"), false},
        {Kind::Error, QStringLiteral("模型未加载"), false},
        {Kind::Result, QStringLiteral("显示客厅"), true},
    };
    EXPECT_EQ(lines, expected);
    // Completes the buffered tail. The line only counts once its newline arrives.
    const std::vector<RecognizerLine> rest = reader.feed("\"}\n");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, QStringLiteral("半"));
}

TEST(RecognizerInputTest, AnOverlongLineIsDroppedWholeAndReadingGoesOn)
{
    RecognizerLineReader reader;
    const QByteArray longText(RecognizerLineReader::kMaxLineBytes, 'x');
    // The line passes the limit across two feeds. The whole line, including the tail after its
    // newline, is dropped.
    EXPECT_TRUE(reader.feed("{\"text\":\"" + longText).empty());
    EXPECT_TRUE(reader.feed(longText + "\",\"final\":true}\n").empty());
    const std::vector<RecognizerLine> after = reader.feed("{\"text\":\"好\"}\n");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].text, QStringLiteral("好"));
    // A line of exactly the limit still counts.
    const QByteArray padded = "{\"text\":\"a\"" + QByteArray(RecognizerLineReader::kMaxLineBytes - 12, ' ') + "}";
    ASSERT_EQ(padded.size(), RecognizerLineReader::kMaxLineBytes);
    EXPECT_EQ(reader.feed(padded + "\n").size(), 1u);
}

TEST(RecognizerInputTest, RequestKeepsAtMostTwoSecondsDroppingTheOldest)
{
    int wakeUps = 0;
    // The callback counts wake-ups of the reader.
    RecognitionRequest request([&] { ++wakeUps; });
    std::vector<qint16> block(AudioCapture::kBlockFrames);
    // Five blocks more than the queue holds, so blocks 0 to 4 get dropped.
    const int blocks = int(RecognitionRequest::kMaxQueuedBytes / voicetest::kBlockBytes) + 5;
    for (int i = 0; i < blocks; ++i) {
        // Stamps each block with its index, so the survivors can be identified.
        block[0] = qint16(i);
        request.append(block.data(), qsizetype(block.size()));
    }
    EXPECT_EQ(wakeUps, 1) << "only the first block into an empty queue wakes the reader";
    EXPECT_LE(request.queuedBytes(), RecognitionRequest::kMaxQueuedBytes);
    const QByteArray all = request.takeAll();
    const int kept = int(all.size() / voicetest::kBlockBytes);
    EXPECT_EQ(kept, int(RecognitionRequest::kMaxQueuedBytes / voicetest::kBlockBytes));
    // The first kept block carries the index blocks − kept, which is 5, proving the oldest blocks
    // went first.
    EXPECT_EQ(reinterpret_cast<const qint16*>(all.constData())[0], qint16(blocks - kept)) << "the newest blocks stay";
    // takeAll emptied the queue, so this append wakes the reader again.
    request.append(block.data(), qsizetype(block.size()));
    EXPECT_EQ(wakeUps, 2);
}

TEST(RecognizerInputTest, LevelIsEightTimesTheRmsCappedAtOne)
{
    EXPECT_FLOAT_EQ(audioLevel(nullptr, 0), 0.0f);
    const std::vector<qint16> silence(1024, 0);
    EXPECT_FLOAT_EQ(audioLevel(silence.data(), 1024), 0.0f);
    // 2048 / 32768 = 1/16, and eight times that gives 0.5.
    const std::vector<qint16> square(1024, 2048);  // RMS 1/16
    EXPECT_NEAR(audioLevel(square.data(), 1024), 0.5f, 1e-6);
    // Loud enough that eight times its RMS passes 1, so the cap applies.
    const std::vector<qint16> loud = voicetest::toneBlock(0.5);
    EXPECT_FLOAT_EQ(audioLevel(loud.data(), 1024), 1.0f);
}

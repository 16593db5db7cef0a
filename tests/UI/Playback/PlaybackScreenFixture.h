#pragma once

#include "RecordingFixtures.h"

#include "Devices/DeviceStore.h"
#include "Playback/ClipLengthProbe.h"
#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackView.h"
#include "support/UiFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace playbacktest {

inline QDateTime local(int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(2024, 1, d), QTime(h, mi, s), Qt::LocalTime);
}

inline QString nameFor(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".mp4");
}

// Where the model put the first clip it shows: the first position it takes with a clip
// current. The player's own answers (its length, the seek, its times) come from its
// decoding thread and move the position on soon after, perhaps in the same wait.
class FirstPosition : public QObject {
public:
    explicit FirstPosition(PlaybackViewModel& playback)
    {
        connect(&playback, &PlaybackViewModel::positionChanged, this, [this, &playback](double seconds) {
            if (!value && playback.current())
                value = seconds;
        });
    }
    std::optional<double> value;
};

// A recordings folder in a temporary folder under the home folder (so trash works),
// filled with copies of one short encoded clip named by their starts.
class PlaybackScreenFixture : public ::testing::Test {
protected:
    PlaybackScreenFixture()
        : m_root(QDir::homePath() + QStringLiteral("/recordings-XXXXXX"))
    {
    }

    QString add(const QString& camera, const QDateTime& start, double seconds = 2.0)
    {
        const QString path = m_root.path() + u'/' + camera + u'/' + nameFor(start);
        EXPECT_TRUE(rectest::placeClip(path, {seconds, false}));
        return path;
    }

    RecordingLibrary& library(RecordingLibrary::LengthProbe probe = probeClipLength)
    {
        if (!m_library)
            m_library = std::make_unique<RecordingLibrary>(m_root.path(), std::move(probe));
        return *m_library;
    }

    PlaybackView& view(const std::optional<PlaybackSeekRequest>& request = std::nullopt)
    {
        if (!m_view) {
            m_view = std::make_unique<PlaybackView>(m_store.get(), &library(), request);
            m_view->resize(1100, 700);
        }
        return *m_view;
    }

    PlaybackController& controller() { return *view().controller(); }
    PlaybackViewModel& playback() { return *view().playback(); }

    QString currentName()
    {
        return playback().current() ? QFileInfo(playback().current()->id).fileName() : QString();
    }

    QTemporaryDir m_root;
    QTemporaryDir m_storeDir;
    std::unique_ptr<DeviceStore> m_store{uitest::makeStore(m_storeDir)};
    std::unique_ptr<RecordingLibrary> m_library;
    std::unique_ptr<PlaybackView> m_view;
};

}  // namespace playbacktest

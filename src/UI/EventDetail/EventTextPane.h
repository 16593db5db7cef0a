#pragma once

#include "Analysis/AIEvent.h"
#include "Playback/TranscriptLine.h"

#include <QColor>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class ThumbLoader;
class TranscriptStore;

// The event dialog's right-hand column: the shown event's chips, time and camera,
// snapshot, text and model-written details, then the speech transcript near its
// moment (or why there is none). All outside text is shown as plain text. It keeps no
// state of its own: it is rebuilt whenever the event, the store or the loader changes.
class EventTextPane : public QWidget {
    Q_OBJECT

public:
    using FrameURL = std::function<std::optional<QUrl>(const QString& snapshotPath)>;

    EventTextPane(TranscriptStore* transcripts, ThumbLoader* thumbs, FrameURL frameURL, QWidget* parent = nullptr);
    // Whether a gateway session is held; without one no snapshot is asked for (the gateway
    // would refuse it) and the box says why. Unset: always held.
    void setSessionCheck(std::function<bool()> signedIn) { m_signedIn = std::move(signedIn); }
    static const QString kNoSessionNote;

    void setEvent(const std::optional<AIEvent>& event);
    void rebuild();

    // The severity chip: 高 / 中 / 低 for the known words (lower-cased, untrimmed), else
    // the severity as written in grey.
    static QString severityText(const QString& severity);
    static QColor severityTint(const QString& severity);

    // Every text shown, in order (for a look without walking the widgets).
    QStringList shownTexts() const;
    // The snapshot box's picture label, when the event has a snapshot address.
    QLabel* snapshot() const { return m_snapshot; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addSummary(QVBoxLayout* column, const AIEvent& event);
    void addModelDetails(QVBoxLayout* column, const AIEvent& event);
    void addTranscript(QVBoxLayout* column, const AIEvent& event);
    void addTranscriptBody(QVBoxLayout* column, const AIEvent& event);
    void refreshSnapshot();
    // Adds the boxes of the next pending transcript lines, and asks for another turn while
    // some are left.
    void addLineBoxes();

    TranscriptStore* m_transcripts;
    ThumbLoader* m_thumbs;
    FrameURL m_frameURL;
    std::function<bool()> m_signedIn;
    std::optional<AIEvent> m_event;
    QWidget* m_content = nullptr;
    QLabel* m_snapshot = nullptr;
    std::optional<QUrl> m_snapshotURL;
    QList<TranscriptLine> m_pendingLines;  // in the window, not yet in a box
    QVBoxLayout* m_lineBoxes = nullptr;    // where their boxes go, in m_content
};

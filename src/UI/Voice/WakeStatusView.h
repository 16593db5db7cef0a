#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class WakeWordDetector;

// The toolbar's two voice status lines: what was recognized (or how to start), and the
// session's state or latest reply.
class WakeStatusView : public QWidget {
    Q_OBJECT

public:
    enum class Tone { Primary, Secondary, Orange, Green };
    struct Line {
        QString text;
        Tone tone = Tone::Secondary;
        bool medium = false;   // medium weight
        bool oneLine = false;  // one line, cut at the end
        friend bool operator==(const Line&, const Line&) = default;
    };

    explicit WakeStatusView(WakeWordDetector& wake, QWidget* parent = nullptr);

    static Line firstLine(bool listening, const QString& lastTranscript, bool hotKeyReady);
    static Line secondLine(bool listening, const QString& replyText);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applyLine(QLabel* label, const Line& line, int pointSize);

    WakeWordDetector& m_wake;
    QLabel* m_first;
    QLabel* m_second;
    Line m_firstLine;
    Line m_secondLine;
};

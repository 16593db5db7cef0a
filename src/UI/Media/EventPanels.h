#pragma once

#include "Analysis/AIEvent.h"

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>


class ThumbLoader;

// Small panels shared by the analysis screen and the event detail dialog.

// A small capsule label in a tint colour.
class MetaChip : public QLabel {
    Q_OBJECT

public:
    MetaChip(const QString& text, const QColor& tint, QWidget* parent = nullptr);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

private:
    QColor m_tint;
};

// A red panel with a title and a selectable message.
class ErrorBox : public QWidget {
    Q_OBJECT

public:
    ErrorBox(const QString& title, const QString& message, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
};

// A titled block of bullet lines, or a text when there are none.
class BriefSection : public QWidget {
    Q_OBJECT

public:
    BriefSection(const QString& title, const QString& symbol, const QStringList& items, const QString& empty,
                 const QColor& tint, QWidget* parent = nullptr);
    // The texts shown under the title: the items, or the empty text alone.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QLabel*> m_lines;
};

// One AI event in a list: snapshot thumbnail, time, camera and text; a click anywhere on
// the row runs onTap. Asks the loader for its picture when it first appears.
class AIEventRow : public QWidget {
    Q_OBJECT

public:
    AIEventRow(const AIEvent& event, const std::optional<QUrl>& thumbURL, ThumbLoader* loader,
               std::function<void()> onTap, QWidget* parent = nullptr);

    // "photo.badge.exclamationmark", "photo", or "" while the picture is shown.
    QString placeholderSymbol() const;
    // The symbol an event's snapshot box shows while it has no picture:
    // "photo.badge.exclamationmark" for an event without a snapshot, "photo" otherwise.
    static QString missingPictureSymbol(const AIEvent& event);
    QLabel* textLabel() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshThumb();

    AIEvent m_event;
    std::optional<QUrl> m_thumbURL;
    ThumbLoader* m_loader;
    std::function<void()> m_onTap;
    QLabel* m_thumb;
    QLabel* m_text;
};

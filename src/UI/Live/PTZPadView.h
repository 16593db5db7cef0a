#pragma once

#include "Ptz/PTZController.h"

#include <QFrame>
#include <QPointer>

#include <map>

class HoldButton;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The floating PTZ panel of the single view: a header that shows the held move's status
// and folds the panel, the 3 × 3 direction pad (press and hold to move, home in the
// centre), zoom and save-preset buttons, the presets, the last error and the position.
// It keeps no model of its own: it draws the controller and calls its operations. Leaving
// the screen ends a held move.
class PTZPadView : public QFrame {
    Q_OBJECT

public:
    PTZPadView(PTZController* controller, bool expanded, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // Tests read and press the pad through these.
    HoldButton* holdButton(PTZController::Direction direction) const { return m_hold.at(direction); }
    QToolButton* homeButton() const { return m_home; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* savePresetButton() const { return m_save; }
    QToolButton* chevron() const { return m_chevron; }
    QList<QToolButton*> presetButtons() const { return m_presetButtons; }
    QString titleText() const;
    QString iconSymbol() const;
    QString errorText() const;     // empty when not shown
    QString positionText() const;  // empty when not shown

signals:
    void expandedChanged(bool expanded);
    void sizeChanged();  // the host keeps the pad in its corner

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* header();
    QWidget* pad();
    QWidget* zoomRow();
    QToolButton* zoomButton(const QString& symbol, const QString& help, std::function<void()> action);
    void refresh();
    void rebuildPresets();

    QPointer<PTZController> m_controller;
    bool m_expanded;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_chevron = nullptr;
    QWidget* m_body = nullptr;
    std::map<PTZController::Direction, HoldButton*> m_hold;
    QToolButton* m_home = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_save = nullptr;
    QWidget* m_presetDivider = nullptr;
    QWidget* m_presetSection = nullptr;
    QVBoxLayout* m_presetList = nullptr;
    QList<QToolButton*> m_presetButtons;
    QLabel* m_error = nullptr;
    QLabel* m_position = nullptr;
};

#pragma once

#include "UI/Live/GridLayoutChoice.h"

#include <QFrame>

#include <array>

class QLabel;
class QToolButton;

// The grid's floating bar: one button per layout, the page group (from two pages on)
// and the full-screen button. It only shows what it is given and reports presses.
class GridControlBar : public QFrame {
    Q_OBJECT

public:
    struct Model {
        GridLayout layout = GridLayout::Quad;
        int page = 0;  // effective
        int pageCount = 1;
        int devices = 0;
        bool fullScreen = false;
        friend bool operator==(const Model&, const Model&) = default;
    };

    explicit GridControlBar(QWidget* parent = nullptr);

    void setModel(const Model& model);

    QToolButton* layoutButton(GridLayout layout) const;
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* fullScreenButton() const { return m_fullScreen; }
    QWidget* pageGroup() const { return m_pageGroup; }
    QString pageText() const;

signals:
    void layoutChosen(GridLayout layout);
    void previousPage();
    void nextPage();
    void enterFullScreen();
    void exitFullScreen();

private:
    std::array<QToolButton*, 3> m_layoutButtons{};
    QWidget* m_pageDivider;
    QWidget* m_pageGroup;
    QToolButton* m_previous;
    QLabel* m_pageText;
    QToolButton* m_next;
    QToolButton* m_fullScreen;
    Model m_model;
};

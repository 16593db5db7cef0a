#pragma once

class QFrame;
class QWidget;

// A thin horizontal line between two parts of a screen.
QFrame* horizontalDivider(QWidget* parent);

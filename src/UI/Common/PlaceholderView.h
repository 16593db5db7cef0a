#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// Centred text for an empty or stand-in screen: a bold heading scaled from the normal
// font, or a dimmed line under it.
QLabel* centredHeading(const QString& text, double scale, QWidget* parent);
QLabel* centredNote(const QString& text, QWidget* parent);

// A plain stand-in for a screen that is not built yet: its title, centred.
class PlaceholderView : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderView(const QString& title, QWidget* parent = nullptr);
};

#pragma once

#include <QString>
#include <QWidget>

// A plain stand-in for a screen that is not built yet: its title, centred.
class PlaceholderView : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderView(const QString& title, QWidget* parent = nullptr);
};

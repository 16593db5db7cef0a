#pragma once

#include <QDialog>

// A sheet over a main window: window-modal, deleted when closed.
class SheetDialog : public QDialog {
    Q_OBJECT

public:
    SheetDialog(const QString& title, QWidget* window);
};

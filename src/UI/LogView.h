#pragma once

#include "UI/SheetDialog.h"

// The live log viewer sheet.
class LogView : public SheetDialog {
    Q_OBJECT

public:
    explicit LogView(QWidget* window);
};

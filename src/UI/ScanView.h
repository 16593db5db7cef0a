/*
 * Declares a sheet dialog subclass whose only state is a pointer to the device store.
 */
#pragma once

#include "UI/SheetDialog.h"

class DeviceStore;

// The network-scan sheet.
class ScanView : public SheetDialog {
    Q_OBJECT

public:
    ScanView(DeviceStore* store, QWidget* window);

private:
    DeviceStore* m_store;
};

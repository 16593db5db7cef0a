/*
 * Builds the scan sheet with its fixed title and keeps the given device store.
 */
#include "UI/ScanView.h"

ScanView::ScanView(DeviceStore* store, QWidget* window)
    : SheetDialog(QStringLiteral("扫描"), window)
    , m_store(store)
{
}

#pragma once

#include "Discovery/OnvifDevice.h"

#include <QDialog>

class DeviceStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;

// The network-scan sheet: runs a LAN discovery through the device store, lists the
// hosts it found and adds them as cameras with one user name and password.
// Everything it shows of the results comes from the store's published state.
class ScanView : public QDialog {
    Q_OBJECT

public:
    ScanView(DeviceStore* store, QWidget* window);

    int justAddedCount() const { return m_justAddedCount; }
    bool credentialsEmpty() const;
    bool isAlreadyAdded(const OnvifDevice& host) const;

    void autoDiscover();
    void scanMulticast();
    void scanPorts();
    void add(const OnvifDevice& host);
    void addAll();

private:
    QWidget* header();
    QWidget* credentialRow();
    QWidget* actionRow();
    QWidget* statusRow();
    QWidget* resultList();
    QWidget* footer();
    QWidget* row(const OnvifDevice& host);
    void refresh();
    // Appends one device and saves the list; false when nothing was added.
    bool addOne(const OnvifDevice& host);

    DeviceStore* m_store;
    int m_justAddedCount = 0;

    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_credentialIcon = nullptr;
    QLabel* m_credentialHint = nullptr;
    QList<QPushButton*> m_scanButtons;
    QCheckBox* m_skipExisting = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_summary = nullptr;
    QLabel* m_counts = nullptr;
    QWidget* m_added = nullptr;
    QLabel* m_addedText = nullptr;
    QLabel* m_saveError = nullptr;
    QStackedWidget* m_results = nullptr;
    QListWidget* m_list = nullptr;
    QList<OnvifDevice> m_shownHosts;   // the hosts the list's rows were built for
    QList<QPushButton*> m_addButtons;  // one per row, in the same order
    QPushButton* m_addAll = nullptr;
};

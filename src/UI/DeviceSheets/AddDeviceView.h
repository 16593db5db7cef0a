#pragma once

#include "Core/CameraDevice.h"
#include "UI/DeviceSheets/DeviceForm.h"

#include <QDialog>

#include <optional>

class DeviceStore;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The sheet that adds one camera by hand, or changes one already in the list. It can
// test what has been typed, fills stream paths from maker presets, and stays open with
// the reason when the list cannot be saved.
class AddDeviceView : public QDialog {
    Q_OBJECT

public:
    AddDeviceView(DeviceStore* store, const std::optional<CameraDevice>& editing, QWidget* window);

    bool isEditing() const { return m_isEditing; }
    bool isTesting() const { return m_testing; }
    const std::optional<QString>& testResult() const { return m_testResult; }
    DeviceForm form() const;

    void applyPath(const QString& path);
    void runTest();
    void save();

    void done(int result) override;

private:
    void loadInitialValues();
    QWidget* buildForm();
    QWidget* buildButtonBar();
    QWidget* pathPresets();
    void placeStreamField();
    void refresh();
    void revealResult();
    void showSaveError(const QString& shown, const QString& logged);

    DeviceStore* m_store;
    std::optional<CameraDevice> m_base;  // the record saves start from; set once it is in the list
    bool m_isEditing;
    bool m_closed = false;
    bool m_testing = false;
    std::optional<QString> m_testResult;
    // The test began from the focused test button, and the sheet holds the focus meanwhile.
    bool m_focusParkedForTest = false;

    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_name = nullptr;
    QButtonGroup* m_protocol = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QWidget* m_credentialWarning = nullptr;
    QGroupBox* m_addressBox = nullptr;
    QVBoxLayout* m_addressLayout = nullptr;
    QLineEdit* m_onvifURL = nullptr;
    QLabel* m_onvifCaption = nullptr;
    QWidget* m_rtspPart = nullptr;  // the RTSP field with its preset row and caption
    QLineEdit* m_rtspURL = nullptr;
    QLabel* m_rtspCaption = nullptr;
    QGroupBox* m_streamBox = nullptr;
    QVBoxLayout* m_streamLayout = nullptr;
    QLineEdit* m_subStreamURL = nullptr;
    QLabel* m_derivedCaption = nullptr;
    QGroupBox* m_resultBox = nullptr;
    QLabel* m_resultIcon = nullptr;
    QLabel* m_resultText = nullptr;
    QLabel* m_saveError = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};

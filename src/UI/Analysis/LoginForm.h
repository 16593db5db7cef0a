#pragma once

#include <QWidget>

class GatewayClient;
class QLabel;
class QLineEdit;
class QPushButton;
class BusySpinner;

// User name and password for the gateway login. The password is emptied the moment a
// login is submitted and never kept; the gateway client reports the outcome.
class LoginForm : public QWidget {
    Q_OBJECT

public:
    explicit LoginForm(GatewayClient& gateway, QWidget* parent = nullptr);

    // Starts one login with what the fields hold; does nothing while one is under way.
    void submit();
    bool isBusy() const { return m_busy; }

private:
    void refresh();

    GatewayClient& m_gateway;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QLabel* m_error;
    QPushButton* m_button;
    BusySpinner* m_spinner;
    bool m_busy = false;
};

/*
 * Collects a user name and password and hands them to GatewayClient::login. submit() reads the
 * fields, clears the password at once, and sets m_busy until the login callback clears it.
 * refresh() derives the error text, spinner, button text and button state from m_busy, the fields
 * and the gateway's authError(), and runs after each of those changes. A session change that
 * leaves the client logged in resets the fields to the first user name and an empty password.
 */
#include "UI/Analysis/LoginForm.h"

#include "Backend/GatewayClient.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Common/BusySpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Prefilled in the user name field, and restored after each successful login.
const QString kFirstUser = QStringLiteral("admin");

}  // namespace

LoginForm::LoginForm(GatewayClient& gateway, QWidget* parent)
    : QWidget(parent)
    , m_gateway(gateway)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    m_username = new QLineEdit(kFirstUser, this);
    m_username->setObjectName(QStringLiteral("loginUser"));
    m_username->setPlaceholderText(QStringLiteral("用户名"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->setPlaceholderText(QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    // Hidden until refresh() finds an authentication error to show.
    m_error = AnalysisPieces::text({}, 11, this, AnalysisPieces::red());
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setWordWrap(true);
    column->addWidget(m_username);
    column->addWidget(m_password);
    column->addWidget(m_error);
    auto* row = new QHBoxLayout;
    row->addStretch();
    m_spinner = new BusySpinner(16, this);
    row->addWidget(m_spinner);
    m_button = new QPushButton(QStringLiteral("登录"), this);
    m_button->setObjectName(QStringLiteral("loginButton"));
    m_button->setDefault(true);
    row->addWidget(m_button);
    column->addLayout(row);

    connect(m_button, &QPushButton::clicked, this, &LoginForm::submit);
    // Return in either field submits whatever the fields hold, as a dialog's default button does.
    connect(m_username, &QLineEdit::returnPressed, this, &LoginForm::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginForm::submit);
    // Re-evaluates the button as the user types, since both fields must be non-empty.
    connect(m_username, &QLineEdit::textChanged, this, &LoginForm::refresh);
    connect(m_password, &QLineEdit::textChanged, this, &LoginForm::refresh);
    connect(&m_gateway, &GatewayClient::sessionChanged, this, [this] {
        // A login ends this form's use; the next one, after a logout, starts from the beginning.
        if (m_gateway.isLoggedIn()) {
            m_username->setText(kFirstUser);
            m_password->clear();
        }
        refresh();
    });
    refresh();
}

void LoginForm::submit()
{
    // Return in a field still fires while the button is disabled, so this guard stops a second
    // login from starting.
    if (m_busy)
        return;
    m_busy = true;
    const QString username = m_username->text();
    const QString password = m_password->text();
    // Cleared before the call, so the password is not left in the field while the login runs.
    m_password->clear();
    refresh();
    // Only the callback clears m_busy, so the form stays busy until the gateway answers.
    m_gateway.login(username, password, this, [this] {
        m_busy = false;
        refresh();
    });
}

void LoginForm::refresh()
{
    const std::optional<QString> error = m_gateway.authError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_spinner->setVisible(m_busy);
    // The text is blanked while the spinner shows beside the button.
    m_button->setText(m_busy ? QString() : QStringLiteral("登录"));
    // Because the password was cleared on submit, a failed login leaves the button disabled until
    // a password is typed again.
    m_button->setEnabled(!m_busy && !m_username->text().isEmpty() && !m_password->text().isEmpty());
}

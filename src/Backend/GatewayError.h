#pragma once

#include <QString>

#include <variant>

// The gateway client's failures, each with the text the screens show and log.
struct GatewayError {
    enum class Kind { Unreachable, Http, BadPayload, Unauthorized };
    Kind kind = Kind::Unreachable;
    int status = 0;  // Http
    QString text;    // Unreachable and BadPayload: the detail; Http: the gateway's message

    static GatewayError unreachable(QString text) { return {Kind::Unreachable, 0, std::move(text)}; }
    static GatewayError http(int status, QString message) { return {Kind::Http, status, std::move(message)}; }
    static GatewayError badPayload(QString text) { return {Kind::BadPayload, 0, std::move(text)}; }
    static GatewayError unauthorized() { return {Kind::Unauthorized, 0, {}}; }

    QString description() const;
    friend bool operator==(const GatewayError&, const GatewayError&) = default;
};

// The outcome of one gateway exchange: a value or a GatewayError.
template <typename T>
class GatewayResult {
public:
    GatewayResult(T value) : m_state(std::move(value)) {}
    GatewayResult(GatewayError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T& value() { return std::get<T>(m_state); }
    const GatewayError& error() const { return std::get<GatewayError>(m_state); }
    QString errorText() const { return ok() ? QString() : error().description(); }

private:
    std::variant<T, GatewayError> m_state;
};

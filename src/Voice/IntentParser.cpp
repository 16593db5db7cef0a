/*
 * Maps intent action names both ways through one table and implements the HTTP client. parse()
 * checks the address and POSTs the text as a compact JSON object. On any answer that carries a
 * status, the body goes to readAnswer(), which parses it and fills an Intent through decode().
 * shared() builds a single instance lazily from VTL_LLM_BASE.
 */
#include "Voice/IntentParser.h"

#include "Log/HttpExchange.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

namespace {

const QString kDefaultBase = QStringLiteral("http://127.0.0.1:9091");

struct ActionName {
    Intent::Action action;
    const char* raw;
};

// Both lookups scan this table; each action appears once, so the two directions agree.
constexpr ActionName kActionNames[] = {
    {Intent::Action::ShowCamera, "show_camera"}, {Intent::Action::FindPlate, "find_plate"},
    {Intent::Action::FindPerson, "find_person"}, {Intent::Action::Arm, "arm"},
    {Intent::Action::Disarm, "disarm"},          {Intent::Action::Unknown, "unknown"},
};

// An absent key, null or a non-string value all count as missing, while an empty string counts as
// present.
std::optional<QString> stringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Needs an absolute http or https URL with a host; e.g. an empty base gives "/intent", which is
// relative and so is refused.
bool isUsable(const QUrl& url)
{
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

std::optional<Intent::Action> Intent::actionFromRawValue(const QString& raw)
{
    for (const ActionName& name : kActionNames) {
        if (raw == QLatin1String(name.raw))
            return name.action;
    }
    return std::nullopt;
}

QString Intent::rawValue(Action action)
{
    for (const ActionName& name : kActionNames) {
        if (name.action == action)
            return QLatin1String(name.raw);
    }
    // Reached only for an Action value that is not in the table.
    return QStringLiteral("unknown");
}

IntentParser::IntentParser(QString address, std::chrono::milliseconds timeout)
    : m_address(std::move(address))
    , m_timeout(timeout)
{
}

IntentParser& IntentParser::shared()
{
    // A function-local static is built once, on the first call; a set but empty VTL_LLM_BASE is
    // passed on as an empty base.
    static IntentParser instance = [] {
        std::optional<QString> base;
        if (qEnvironmentVariableIsSet("VTL_LLM_BASE"))
            base = qEnvironmentVariable("VTL_LLM_BASE");
        return IntentParser(addressFor(base));
    }();
    return instance;
}

QString IntentParser::addressFor(const std::optional<QString>& base)
{
    return base.value_or(kDefaultBase) + QStringLiteral("/intent");
}

Intent IntentParser::decode(const QJsonObject& object)
{
    Intent intent;
    // An unrecognised action string becomes Unknown; an absent or non-string action keeps the
    // default Unknown.
    if (const std::optional<QString> action = stringMember(object, "action"))
        intent.action = Intent::actionFromRawValue(*action).value_or(Intent::Action::Unknown);
    intent.target = stringMember(object, "target");
    intent.plate = stringMember(object, "plate");
    intent.personDesc = stringMember(object, "person_desc");
    intent.reply = stringMember(object, "reply").value_or(QString());
    return intent;
}

std::optional<Intent> IntentParser::readAnswer(const QByteArray& body)
{
    // Malformed JSON and a top-level array both give no intent.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return decode(document.object());
}

void IntentParser::parse(const QString& text, Completion completion) const
{
    const QUrl url(m_address);
    if (!isUsable(url)) {
        completion(std::nullopt);
        return;
    }
    Http::Request request;
    request.url = url;
    request.method = QByteArrayLiteral("POST");
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact);
    // The body is capped at 1 << 20 bytes (1 MiB), and redirects are followed up to the library
    // default.
    request.maxBodyBytes = kMaxBodyBytes;
    request.timeout = m_timeout;  // the whole exchange
    request.maxRedirects = Http::kDefaultMaxRedirects;
    Http::send(std::move(request), nullptr, [completion = std::move(completion)](Http::Answer answer) {
        // The server answered when a whole answer carries an HTTP status, whichever it is:
        // an error status with a JSON object body counts like a 200.
        if (answer.failure != Http::Failure::None || answer.status == 0) {
            completion(std::nullopt);
            return;
        }
        completion(readAnswer(answer.body));
    });
}

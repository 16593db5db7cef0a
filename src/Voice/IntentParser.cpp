#include "Voice/IntentParser.h"

#include "Log/ReplyBody.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

const QString kDefaultBase = QStringLiteral("http://127.0.0.1:9091");

struct ActionName {
    Intent::Action action;
    const char* raw;
};

constexpr ActionName kActionNames[] = {
    {Intent::Action::ShowCamera, "show_camera"}, {Intent::Action::FindPlate, "find_plate"},
    {Intent::Action::FindPerson, "find_person"}, {Intent::Action::Arm, "arm"},
    {Intent::Action::Disarm, "disarm"},          {Intent::Action::Unknown, "unknown"},
};

std::optional<QString> stringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// One manager per thread that sends: a reply lives on the thread of its manager.
QNetworkAccessManager& threadManager()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

bool isUsable(const QUrl& url)
{
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The server answered when the reply carries an HTTP status, whichever it is: an error
// status with a JSON object body counts like a 200, and Qt's name for that status (a
// content, protocol, proxy or server error) says nothing more. A body cut short by the
// connection is never a whole JSON object, so readAnswer() turns it away.
bool hasAnswer(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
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
    return QStringLiteral("unknown");
}

IntentParser::IntentParser(QString address, std::chrono::milliseconds timeout)
    : m_address(std::move(address))
    , m_timeout(timeout)
{
}

IntentParser& IntentParser::shared()
{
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
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = threadManager().post(request, body);

    // The completion runs once: on the finished answer, or with nothing when the answer
    // is too large or the whole exchange outlasts the time-out.
    auto pending = std::make_shared<Completion>(std::move(completion));
    auto finish = [pending](std::optional<Intent> intent) {
        if (!*pending)
            return;
        Completion done = std::move(*pending);
        *pending = nullptr;
        done(std::move(intent));
    };
    QPointer<QNetworkReply> guard(reply);
    QTimer::singleShot(m_timeout, reply, [guard, finish] {
        finish(std::nullopt);
        if (guard)
            guard->abort();
    });
    const std::shared_ptr<ReplyBody> gathered = ReplyBody::gather(reply, kMaxBodyBytes);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, gathered, finish] {
        reply->deleteLater();
        if (gathered->tooLarge() || !hasAnswer(*reply)) {
            finish(std::nullopt);
            return;
        }
        finish(readAnswer(gathered->take(reply)));
    });
}

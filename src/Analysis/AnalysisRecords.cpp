/*
 * Decodes the gateway's analysis replies into plain records. Each decode builds a JsonFields over
 * its object and path, reads every key in turn into a default-built record, and hands that record
 * to finish, which yields the Decoded result. Nested objects and list elements are read through
 * decoderOf, so each is decoded by its own type's decode with the path JsonFields passes it.
 */
#include "Analysis/AnalysisRecords.h"

namespace {

// Wraps T::decode as the std::function that JsonFields::object and objects take; the path is moved
// on into decode.
template <typename T>
std::function<Decoded<T>(const QJsonObject&, QStringList)> decoderOf()
{
    return [](const QJsonObject& object, QStringList path) { return T::decode(object, std::move(path)); };
}

}  // namespace

Decoded<EventListPage> EventListPage::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    EventListPage page;
    // items is read with AIEvent::decode, so each event's timestamp is parsed here as well when
    // its fields read.
    page.items = f.objects<AIEvent>(QStringLiteral("items"), decoderOf<AIEvent>());
    page.total = f.integer(QStringLiteral("total"));
    return f.finish(std::move(page));
}

Decoded<Brief> Brief::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    Brief brief;
    brief.people = f.texts(QStringLiteral("people"));
    brief.activity = f.texts(QStringLiteral("activity"));
    brief.anomaly = f.texts(QStringLiteral("anomaly"));
    brief.pattern = f.texts(QStringLiteral("pattern"));
    return f.finish(std::move(brief));
}

Decoded<ReportScope> ReportScope::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    ReportScope scope;
    scope.date = f.text(QStringLiteral("date"));
    scope.dateLabel = f.text(QStringLiteral("dateLabel"));
    // cameraIDs keeps optionalIntegers' optional, so a scope with no camera list stays distinct
    // from one with an empty list.
    scope.cameraIDs = f.optionalIntegers(QStringLiteral("cameraIds"));
    scope.cameraNames = f.texts(QStringLiteral("cameraNames"));
    scope.eventCount = f.integer(QStringLiteral("eventCount"));
    return f.finish(std::move(scope));
}

Decoded<ReportUsage> ReportUsage::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    ReportUsage usage;
    usage.promptTokens = f.integer(QStringLiteral("prompt_tokens"));
    usage.completionTokens = f.integer(QStringLiteral("completion_tokens"));
    usage.totalTokens = f.integer(QStringLiteral("total_tokens"));
    usage.cacheHitTokens = f.integer(QStringLiteral("prompt_cache_hit_tokens"));
    usage.reasoningTokens = f.integer(QStringLiteral("reasoning_tokens"));
    // usage and cost are passed without std::move: they hold only numbers and a flag.
    return f.finish(usage);
}

Decoded<ReportCost> ReportCost::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    ReportCost cost;
    cost.estimatedYuan = f.number(QStringLiteral("estimatedYuan"));
    cost.peak = f.flag(QStringLiteral("peak"));
    return f.finish(cost);
}

Decoded<AIReport> AIReport::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    AIReport report;
    report.headline = f.text(QStringLiteral("headline"));
    // value_or turns a nullopt from object into an empty Brief, so the report always holds a Brief
    // and callers test brief.isEmpty() instead.
    report.brief = f.object<Brief>(QStringLiteral("brief"), decoderOf<Brief>()).value_or(Brief{});
    report.error = f.text(QStringLiteral("error"));
    report.raw = f.text(QStringLiteral("raw"));
    // scope, usage and cost fall back to default-built records the same way, so a missing object
    // reads as zero counts and empty texts.
    report.scope = f.object<ReportScope>(QStringLiteral("scope"), decoderOf<ReportScope>()).value_or(ReportScope{});
    report.events = f.objects<AIEvent>(QStringLiteral("events"), decoderOf<AIEvent>());
    report.cached = f.flag(QStringLiteral("cached"));
    report.generatedAt = f.text(QStringLiteral("generatedAt"));
    report.model = f.text(QStringLiteral("model"));
    report.usage = f.object<ReportUsage>(QStringLiteral("usage"), decoderOf<ReportUsage>()).value_or(ReportUsage{});
    report.cost = f.object<ReportCost>(QStringLiteral("cost"), decoderOf<ReportCost>()).value_or(ReportCost{});
    return f.finish(std::move(report));
}

Decoded<ParsedQuery> ParsedQuery::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    ParsedQuery parsed;
    parsed.raw = f.text(QStringLiteral("raw"));
    parsed.keywords = f.texts(QStringLiteral("keywords"));
    parsed.concepts = f.texts(QStringLiteral("concepts"));
    parsed.cameraIDs = f.integers(QStringLiteral("cameraIds"));
    parsed.cameraNames = f.texts(QStringLiteral("cameraNames"));
    parsed.timeLabel = f.text(QStringLiteral("timeLabel"));
    parsed.hadTime = f.flag(QStringLiteral("hadTime"));
    parsed.hadCamera = f.flag(QStringLiteral("hadCamera"));
    return f.finish(std::move(parsed));
}

Decoded<SearchOutcome> SearchOutcome::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    SearchOutcome outcome;
    outcome.count = f.integer(QStringLiteral("count"));
    outcome.events = f.objects<AIEvent>(QStringLiteral("events"), decoderOf<AIEvent>());
    outcome.fallback = f.flag(QStringLiteral("fallback"));
    outcome.summary = f.text(QStringLiteral("summary"));
    // parsed keeps object's optional as it is, unlike AIReport's nested records, so a nullopt
    // reaches the caller.
    outcome.parsed = f.object<ParsedQuery>(QStringLiteral("parsed"), decoderOf<ParsedQuery>());
    // keywordHits stays optional like ReportScope's cameraIDs, while ParsedQuery's cameraIDs uses
    // integers and yields a plain list.
    outcome.keywordHits = f.optionalIntegers(QStringLiteral("keywordHits"));
    return f.finish(std::move(outcome));
}

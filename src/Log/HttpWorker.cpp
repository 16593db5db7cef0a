#include "Log/HttpWorker.h"

#include "Log/HttpFailure.h"
#include "Log/LogCenter.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

namespace Http {

namespace {

const QString kCategory = QStringLiteral("HTTP");

QString easyOptionName(CURLoption option)
{
    if (const curl_easyoption* known = curl_easy_option_by_id(option))
        return QStringLiteral("CURLOPT_") + QString::fromLatin1(known->name);
    return QStringLiteral("CURLOPT %1").arg(int(option));
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->cancelled)
        return 0;
    // Cut off here, on the reading thread, however the body is framed and whatever the
    // caller's thread is doing.
    if (transfer->received.size() + qint64(bytes) > transfer->request.maxBodyBytes) {
        transfer->tooLarge = true;
        transfer->received.clear();
        return 0;
    }
    transfer->received.append(data, qsizetype(bytes));
    return bytes;
}

bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

void removeHeader(QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace

Worker& Worker::instance()
{
    // Never destroyed: objects of any age may still wake it while the process ends. Its
    // thread is stopped and joined at exit, before libcurl's own clean-up runs.
    static Worker* worker = new Worker;
    return *worker;
}

Worker::Worker()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
#if LIBCURL_VERSION_NUM >= 0x081400
    // From 8.20 name lookups run in a pool of the multi handle, whose clean-up joins them
    // unless told not to (the easy handles' CURLOPT_QUICK_EXIT does not carry over): a
    // lookup that hangs would hold the exit.
    if (const CURLMcode code = curl_multi_setopt(m_multi, CURLMOPT_QUICK_EXIT, 1L); code != CURLM_OK)
        refused(QStringLiteral("CURLMOPT_QUICK_EXIT"), curl_multi_strerror(code));
#endif
    m_thread = std::thread([this] { run(); });
    std::atexit([] { instance().stop(); });
}

void Worker::stop()
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_stopping = true;
        curl_multi_wakeup(m_multi);
    }
    m_thread.join();
}

void Worker::start(std::shared_ptr<Transfer> transfer)
{
    std::lock_guard lock(m_lock);
    if (m_stopping)
        return;
    m_incoming.push_back(std::move(transfer));
    curl_multi_wakeup(m_multi);
}

void Worker::wake()
{
    std::lock_guard lock(m_lock);
    if (!m_stopping)
        curl_multi_wakeup(m_multi);
}

void Worker::run()
{
    for (;;) {
        std::vector<std::shared_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(m_lock);
            if (m_stopping)
                break;
            incoming.swap(m_incoming);
        }
        for (const std::shared_ptr<Transfer>& transfer : incoming)
            begin(transfer);
        dropCancelled();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                completed(message->easy_handle, message->data.result);
        }
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    for (const std::shared_ptr<Transfer>& transfer : m_active)
        release(*transfer);
    m_active.clear();
    curl_multi_cleanup(m_multi);
}

void Worker::begin(const std::shared_ptr<Transfer>& transfer)
{
    if (!isHttp(transfer->url)) {
        end(transfer, failure(Failure::Transport, QNetworkReply::ProtocolUnknownError, "QHttp", "Unknown protocol specified"));
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer->deadline
                                                                            - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        end(transfer, timedOut());
        return;
    }
    if (!transfer->easy)
        transfer->easy = curl_easy_init();
    else
        curl_easy_reset(transfer->easy);  // keeps the connection cache for the next hop
    configure(*transfer, long(left.count()));
    curl_multi_add_handle(m_multi, transfer->easy);
    if (std::find(m_active.begin(), m_active.end(), transfer) == m_active.end())
        m_active.push_back(transfer);
}

void Worker::configure(Transfer& transfer, long remainingMs)
{
    CURL* easy = transfer.easy;
    const auto setOption = [&](CURLoption option, auto value) {
        if (const CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK)
            refused(easyOptionName(option), curl_easy_strerror(code));
    };
    // Credentials never go in an address: libcurl would send them unasked.
    setOption(CURLOPT_URL, transfer.url.toEncoded(QUrl::RemoveUserInfo).constData());
    setOption(CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer whose name lookup still runs leaves the lookup behind instead of
    // waiting for it: the system's resolver may take many seconds to give up, and until
    // then every other exchange, its deadline and the program's exit would wait too.
    setOption(CURLOPT_QUICK_EXIT, 1L);
    setOption(CURLOPT_PROXY, "");  // as Qt's managers here: never a proxy from the environment
    setOption(CURLOPT_PRIVATE, &transfer);
    setOption(CURLOPT_WRITEFUNCTION, onBody);
    setOption(CURLOPT_WRITEDATA, &transfer);
    setOption(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.request.maxBodyBytes));
    setOption(CURLOPT_TIMEOUT_MS, remainingMs);
    setOption(CURLOPT_CONNECTTIMEOUT_MS, remainingMs);
    setOption(CURLOPT_FOLLOWLOCATION, 0L);  // followed here, one hop at a time
    if (transfer.method == "GET") {
        setOption(CURLOPT_HTTPGET, 1L);
    } else if (transfer.method == "HEAD") {
        setOption(CURLOPT_NOBODY, 1L);
    } else {
        setOption(CURLOPT_POST, 1L);
        setOption(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.body.size()));
        setOption(CURLOPT_POSTFIELDS, transfer.body.constData());  // lives as long as the hop
        if (transfer.method != "POST")
            setOption(CURLOPT_CUSTOMREQUEST, transfer.method.constData());
    }
    curl_slist_free_all(transfer.headerList);
    transfer.headerList = curl_slist_append(nullptr, "Expect:");  // no wait for "100 Continue"
    for (const auto& [name, value] : std::as_const(transfer.headers))
        transfer.headerList = curl_slist_append(transfer.headerList, (name + ": " + value).constData());
    setOption(CURLOPT_HTTPHEADER, transfer.headerList);
}

void Worker::completed(void* easy, int code)
{
    const auto found = std::find_if(m_active.begin(), m_active.end(),
                                    [easy](const std::shared_ptr<Transfer>& t) { return t->easy == easy; });
    if (found == m_active.end())
        return;
    const std::shared_ptr<Transfer> transfer = *found;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK && follow(transfer, status))
        return;

    Outcome outcome;
    if (code == CURLE_OK) {
        outcome.answer.status = int(status);
        outcome.answer.body = std::exchange(transfer->received, {});
    } else if (transfer->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        outcome = failure(Failure::TooLarge, QNetworkReply::UnknownContentError, "QNetworkReply", "Response too large");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        outcome = timedOut();
    } else {
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        outcome = transportFailure(CURLcode(code), int(osError), transfer->url.host());
        // A status that came before the failure still counts, with what came of its body.
        outcome.answer.status = int(status);
        outcome.answer.body = std::exchange(transfer->received, {});
    }
    end(transfer, std::move(outcome));
}

// Follows a redirect answer when the request allows it; false when `status` is the answer.
bool Worker::follow(const std::shared_ptr<Transfer>& transfer, long status)
{
    if (transfer->request.maxRedirects <= 0 || (status != 301 && status != 302 && status != 303 && status != 307 && status != 308))
        return false;
    char* location = nullptr;
    curl_easy_getinfo(transfer->easy, CURLINFO_REDIRECT_URL, &location);
    if (!location)
        return false;
    const QUrl target = QUrl::fromEncoded(QByteArray(location));
    const bool lessSafe = transfer->url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https");
    if (!isHttp(target) || lessSafe) {
        end(transfer, failure(Failure::Transport, QNetworkReply::InsecureRedirectError, "QHttp", "Insecure redirect"));
        return true;
    }
    if (transfer->request.redirectAllowed && !transfer->request.redirectAllowed(transfer->url, target))
        return false;
    if (transfer->redirects >= transfer->request.maxRedirects) {
        end(transfer, failure(Failure::TooManyRedirects, QNetworkReply::TooManyRedirectsError, "QHttp", "Too many redirects"));
        return true;
    }
    ++transfer->redirects;
    // As browsers do: a 303, and a 301 or 302 after a POST, go on as a GET without the body.
    if ((status == 303 && transfer->method != "HEAD") || ((status == 301 || status == 302) && transfer->method == "POST")) {
        transfer->method = QByteArrayLiteral("GET");
        transfer->body.clear();
        removeHeader(transfer->headers, QByteArrayLiteral("Content-Type"));
    }
    if (!sameOrigin(transfer->url, target))
        removeHeader(transfer->headers, QByteArrayLiteral("Authorization"));
    transfer->url = target;
    transfer->received.clear();
    curl_multi_remove_handle(m_multi, transfer->easy);
    begin(transfer);
    return true;
}

void Worker::end(const std::shared_ptr<Transfer>& transfer, Outcome outcome)
{
    release(*transfer);
    m_active.erase(std::remove(m_active.begin(), m_active.end(), transfer), m_active.end());
    if (!transfer->cancelled)
        deliver(transfer, std::move(outcome));
}

void Worker::release(Transfer& transfer)
{
    if (transfer.easy) {
        curl_multi_remove_handle(m_multi, transfer.easy);
        curl_easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
    }
    curl_slist_free_all(transfer.headerList);
    transfer.headerList = nullptr;
}

void Worker::refused(const QString& option, const char* why)
{
    if (m_refusedOptions.contains(option))
        return;
    m_refusedOptions.insert(option);
    LogCenter::shared().warn(kCategory, QStringLiteral("libcurl 不接受选项 ") + option + QStringLiteral("：") +
                                            QString::fromUtf8(why));
}

void Worker::dropCancelled()
{
    for (auto it = m_active.begin(); it != m_active.end();) {
        if ((*it)->cancelled) {
            release(**it);
            it = m_active.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Http

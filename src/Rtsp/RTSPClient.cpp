/*
 * Runs one RTSP session over TCP, with RTP interleaved on the same connection. connect() opens the
 * socket, starts a reader thread, then sends OPTIONS, DESCRIBE, SETUP and PLAY in order. Each
 * request goes through sendAndWait, which registers a pending request, sends it under m_sendLock
 * and sleeps until the reader matches a reply by CSeq. The reader cuts the stream with an
 * InterleavedFramer, completes pending requests and passes RTP and RTCP to the callbacks; when it
 * ends, it fails all waiters and posts a state change to the Qt event loop. teardown() cancels,
 * shuts the socket down, joins the reader and only then closes the descriptor; m_stateLock guards
 * the state and descriptor, m_pendingLock the waiters, and m_infoLock the track details.
 */
#include "Rtsp/RTSPClient.h"

#include "Log/LogCenter.h"
#include "Log/NetDiagnosis.h"
#include "Log/Redaction.h"
#include "Rtsp/InterleavedFramer.h"
#include "Rtsp/RTSPAddress.h"
#include "Rtsp/RTSPRequest.h"
#include "Rtsp/RTSPSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kCategory = QStringLiteral("RTSP");
constexpr std::size_t kReceiveSize = 65536;
// Indexed by the State value, and stateFromName casts the index back, so the order must follow
// State's enumerators.
constexpr std::array<const char*, 5> kStateNames{"idle", "connecting", "ready", "playing", "failed"};

LogCenter& logger()
{
    return LogCenter::shared();
}

// The reason reported for any operation cut short by teardown.
QString closedByTeardown()
{
    return QStringLiteral("会话已关闭");
}

// Only 2xx codes count as acceptance.
bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QString fromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString framingFailureText(InterleavedFramer::Failure failure, std::size_t limit)
{
    const QString kb = QString::number(limit / 1024);
    if (failure == InterleavedFramer::Failure::replyTooLarge)
        return QStringLiteral("RTSP 应答正文过大（超过 ") + kb + QStringLiteral(" KB），断开连接");
    return QStringLiteral("接收缓冲已超过 ") + kb + QStringLiteral(" KB 仍未组成完整的 RTSP 应答或 RTP 帧，断开连接");
}

}  // namespace

QString RTSPClient::stateName(State state)
{
    return QString::fromLatin1(kStateNames[std::size_t(state)]);
}

std::optional<RTSPClient::State> RTSPClient::stateFromName(const QString& name)
{
    for (std::size_t i = 0; i < kStateNames.size(); ++i)
        if (name == QLatin1String(kStateNames[i]))
            return State(i);
    return std::nullopt;
}

std::shared_ptr<RTSPClient> RTSPClient::create(const QString& url, const QString& username, const QString& password)
{
    return std::make_shared<RTSPClient>(Passkey{}, url, username, password);
}

RTSPClient::RTSPClient(Passkey, const QString& url, const QString& username, const QString& password)
    : RTSPClient(RTSPAddress::target(url), username, password)
{
}

// A user or password given explicitly wins; otherwise the credentials carried in the address are
// used.
RTSPClient::RTSPClient(const RTSPAddress::Target& target, const QString& username, const QString& password)
    : m_url(target.url)
    , m_username(username.isEmpty() ? target.user : username)
    , m_password(password.isEmpty() ? target.password : password)
{
}

RTSPClient::~RTSPClient()
{
    // Stops the reader and closes the socket. The reader holds only a weak reference, so it cannot
    // keep the client alive.
    teardown();
}

RTSPClient::State RTSPClient::state() const
{
    std::lock_guard lock(m_stateLock);
    return m_state;
}

QString RTSPClient::videoCodec() const
{
    std::lock_guard lock(m_infoLock);
    return m_videoCodec;
}

std::int64_t RTSPClient::videoPayloadType() const
{
    std::lock_guard lock(m_infoLock);
    return m_videoPayloadType;
}

std::vector<std::vector<std::uint8_t>> RTSPClient::parameterSets() const
{
    std::lock_guard lock(m_infoLock);
    return m_parameterSets;
}

void RTSPClient::setState(State state)
{
    {
        std::lock_guard lock(m_stateLock);
        m_state = state;
    }
    // The callback runs after the lock is released, so it may call state() or teardown() without
    // deadlocking on m_stateLock.
    if (onStateChange)
        onStateChange(state);
}

// ---- Session ----

std::optional<RTSPError> RTSPClient::connect()
{
    const QString host = m_url.host();
    // port(554) yields 554 when the URL names no port.
    const int port = m_url.port(554);
    if (!m_url.isValid() || host.isEmpty() || port < 1 || port > 65535)
        return RTSPError::of(RTSPError::Kind::invalidURL);
    const QString endpoint = host + u':' + QString::number(port);

    logger().info(kCategory, QStringLiteral("连接 ") + endpoint + QStringLiteral(" …"));
    setState(State::connecting);

    QElapsedTimer timer;
    timer.start();
    const RTSPSocket::Opened opened =
        RTSPSocket::open(host.toStdString(), std::uint16_t(port), m_timeouts.connect, m_cancelled);
    const qint64 elapsedMs = timer.elapsed();
    if (opened.fd < 0) {
        using End = RTSPSocket::Lookup::End;
        // A cancel during the open is reported with the teardown reason, and the state is not set
        // to failed.
        if (m_cancelled.load() || opened.lookup.end == End::cancelled)
            return RTSPError::connectionFailed(closedByTeardown());
        QString hint;
        QString detail;
        // The diagnosis depends on how far the open got: a connect error after resolving, a lookup
        // timeout, or a lookup error with its getaddrinfo text.
        if (opened.lookup.end == End::resolved) {
            hint = NetDiagnosis::forSocket(double(elapsedMs) / 1000.0, opened.error, host);
            detail = QStringLiteral("，errno=") + QString::number(opened.error);
        } else if (opened.lookup.end == End::timedOut) {
            hint = NetDiagnosis::forNameLookup(NetDiagnosis::LookupEnd::timedOut, host);
        } else {
            hint = NetDiagnosis::forNameLookup(NetDiagnosis::LookupEnd::failed, host);
            detail = QStringLiteral("，") + QString::fromLocal8Bit(::gai_strerror(opened.lookup.code));
        }
        logger().error(kCategory, QStringLiteral("socket 连接失败 ") + endpoint + QStringLiteral("（耗时 ") +
                                      QString::number(elapsedMs) + QStringLiteral("ms") + detail +
                                      QStringLiteral("）→ ") + hint);
        setState(State::failed);
        return RTSPError::connectionFailed(hint);
    }
    {
        std::lock_guard lock(m_stateLock);
        // Checked under the same lock teardown takes. Either teardown sees the descriptor and
        // closes it, or this sees the cancel and closes the descriptor itself.
        if (m_cancelled.load()) {
            ::close(opened.fd);
            return RTSPError::connectionFailed(closedByTeardown());
        }
        m_socketFD = opened.fd;
        // The reader must run before the first request, since only it delivers replies.
        startReadThread(opened.fd);
    }
    logger().info(kCategory, QStringLiteral("TCP 已连接 ") + endpoint);

    // Each step's error is returned as is; this function does not change the state on these
    // returns.
    if (const Reply options = request(QStringLiteral("OPTIONS"), {}); std::holds_alternative<RTSPError>(options))
        return std::get<RTSPError>(options);
    const auto sdp = describe();
    if (std::holds_alternative<RTSPError>(sdp))
        return std::get<RTSPError>(sdp);
    // setup receives no track when the SDP has none, and reports that as its own error.
    if (auto error = setup(std::get<SDPInfo>(sdp).videoTrack()))
        return error;
    if (auto error = play())
        return error;

    logger().info(kCategory, QStringLiteral("播放就绪：") + videoCodec() + QStringLiteral(" payloadType=") +
                                 QString::number(videoPayloadType()));
    {
        // Playing is set under the lock after a final cancel check, so a teardown that already ran
        // is not overwritten by playing.
        std::lock_guard lock(m_stateLock);
        if (m_cancelled.load())
            return RTSPError::connectionFailed(closedByTeardown());
        m_state = State::playing;
    }
    if (onStateChange)
        onStateChange(State::playing);
    return std::nullopt;
}

RTSPClient::Reply RTSPClient::request(const QString& method, const std::vector<std::string>& extraHeaders,
                                      const std::optional<QString>& path)
{
    Reply reply = sendRequest(method, extraHeaders, path);
    if (std::holds_alternative<RTSPError>(reply))
        return reply;
    const RTSPResponse& response = std::get<RTSPResponse>(reply);
    logger().debug(kCategory, method + QStringLiteral(" → ") + QString::number(response.status));
    // Any status other than 401, error statuses included, is passed back for the caller to judge.
    if (response.status != 401)
        return reply;

    auto challenge = RTSPAuth::chooseChallenge(RTSPResponse::headerValues(response.headers, "WWW-Authenticate"));
    if (!challenge) {
        logger().error(kCategory, method + QStringLiteral(" 收到 401，且无法识别 WWW-Authenticate"));
        return RTSPError::of(RTSPError::Kind::unauthorized);
    }
    // The challenge is kept, so every later request of the session carries an Authorization line
    // without another 401 round trip.
    m_challenge = std::move(challenge);
    const bool digest = m_challenge->scheme == AuthScheme::digest;
    logger().info(kCategory, method + QStringLiteral(" 收到 401，使用 ") +
                                 (digest ? QStringLiteral("Digest") : QStringLiteral("Basic")) +
                                 QStringLiteral(" 认证重试"));
    // Retried exactly once. A second 401 comes back as a reply, which acceptedReply turns into a
    // rejection.
    return sendRequest(method, extraHeaders, path);
}

RTSPClient::Reply RTSPClient::sendRequest(const QString& method, const std::vector<std::string>& extraHeaders,
                                          const std::optional<QString>& path)
{
    RTSPRequest request;
    request.method = method.toStdString();
    // Without a path, the request targets the session URL.
    request.target = path.value_or(m_url.toString(QUrl::FullyEncoded)).toStdString();
    // Each send, the retry included, takes a fresh CSeq, which the reader uses to match the reply.
    request.cseq = ++m_cseq;
    request.session = m_session;
    request.extraHeaders = extraHeaders;
    if (m_challenge) {
        // The digest uri is the given path, or else the session URL's decoded path without a
        // trailing slash; for the root that path is empty, and authorizationLine then uses "/".
        const QString uri = path.value_or(RTSPAddress::plainPath(m_url));
        request.authorization = RTSPAuth::authorizationLine(*m_challenge, m_username.toStdString(),
                                                            m_password.toStdString(), request.method, uri.toStdString());
    }
    return sendAndWait(request.text(), request.cseq, method);
}

RTSPClient::Reply RTSPClient::acceptedReply(const QString& method, const std::vector<std::string>& extraHeaders,
                                            const std::optional<QString>& path)
{
    Reply reply = request(method, extraHeaders, path);
    // Transport errors pass through; a non-2xx reply becomes serverRejected with its status.
    if (const auto* response = std::get_if<RTSPResponse>(&reply); response && !isSuccess(response->status)) {
        logger().error(kCategory, method + QStringLiteral(" 被拒绝（HTTP ") + QString::number(response->status) +
                                      QStringLiteral("）"));
        return RTSPError::serverRejected(response->status);
    }
    return reply;
}

std::variant<SDPInfo, RTSPError> RTSPClient::describe()
{
    const Reply reply = acceptedReply(QStringLiteral("DESCRIBE"), {"Accept: application/sdp"});
    if (std::holds_alternative<RTSPError>(reply))
        return std::get<RTSPError>(reply);
    const RTSPResponse& response = std::get<RTSPResponse>(reply);
    if (response.body.empty()) {
        logger().error(kCategory, QStringLiteral("DESCRIBE 未返回 SDP"));
        return RTSPError::of(RTSPError::Kind::noSDP);
    }

    // Relative controls resolve against Content-Base when the camera names one.
    m_controlBase = m_url;
    // The session URL stays the base unless Content-Base parses and has a host.
    if (const auto base = response.header("Content-Base")) {
        const QUrl contentBase(fromStd(*base));
        if (contentBase.isValid() && !contentBase.host().isEmpty())
            m_controlBase = contentBase;
    }

    SDPInfo sdp = SDPInfo::parse(response.body);
    const auto track = sdp.videoTrack();
    if (!track) {
        logger().warn(kCategory, QStringLiteral("SDP 未发现视频轨道"));
        return sdp;
    }
    std::size_t setCount = 0;
    {
        std::lock_guard lock(m_infoLock);
        m_videoCodec = fromStd(track->codec);
        m_videoPayloadType = track->payloadType;
        // Without fmtp, the parameter sets already held are left unchanged.
        if (!track->fmtp.empty())
            m_parameterSets = parseParameterSets(track->fmtp);
        setCount = m_parameterSets.size();
    }
    logger().info(kCategory, QStringLiteral("SDP 视频轨道：") + fromStd(track->codec) + QStringLiteral(" payloadType=") +
                                 QString::number(track->payloadType) + QStringLiteral(" 参数集=") +
                                 QString::number(setCount) + QStringLiteral(" 个") +
                                 (setCount == 0 ? QStringLiteral("（SDP 未提供，将由码流内提取）") : QString()));
    if (track->port == 0)
        logger().debug(kCategory, QStringLiteral("SDP 中视频媒体端口为 0（TCP interleaved 下常见，需结合是否收到 RTP "
                                                 "包判断流是否真的激活）"));
    return sdp;
}

std::optional<RTSPError> RTSPClient::setup(const std::optional<SDPInfo::Track>& track)
{
    if (!track) {
        logger().error(kCategory, QStringLiteral("SDP 无视频轨道，无法 SETUP"));
        return RTSPError::of(RTSPError::Kind::noVideoTrack);
    }
    const QString target = RTSPAddress::resolveControl(fromStd(track->control), m_controlBase);
    logger().debug(kCategory, QStringLiteral("SETUP 控制路径：") + Redaction::mask(target));

    const Reply reply =
        acceptedReply(QStringLiteral("SETUP"), {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}, target);
    if (std::holds_alternative<RTSPError>(reply))
        return std::get<RTSPError>(reply);
    const RTSPResponse& response = std::get<RTSPResponse>(reply);
    const std::string_view session = response.header("Session").value_or("");
    // Parameters after ';' are cut off: "12345678;timeout=60" becomes "12345678".
    m_session = std::string(session.substr(0, session.find(';')));
    logger().debug(kCategory, QStringLiteral("SETUP 成功，Session=") + fromStd(m_session));
    return std::nullopt;
}

std::optional<RTSPError> RTSPClient::play()
{
    // The aggregate address ends in "/"; the query (if any) stays after the path.
    QUrl aggregate = m_url;
    if (!aggregate.path().endsWith(u'/'))
        aggregate.setPath(aggregate.path() + u'/');
    // No Range: a live stream is joined where it is. A start position makes a server that
    // shares one pipeline among its viewers seek it for all of them.
    const Reply reply = acceptedReply(QStringLiteral("PLAY"), {"Session: " + m_session},
                                      aggregate.toString(QUrl::FullyEncoded));
    if (std::holds_alternative<RTSPError>(reply))
        return std::get<RTSPError>(reply);
    return std::nullopt;
}

RTSPClient::Reply RTSPClient::sendAndWait(const std::string& text, std::int64_t cseq, const QString& method)
{
    // Lives in this stack frame. The reader writes into it through m_pending, so it is removed
    // under the lock before the frame ends.
    PendingRequest pending{cseq, std::nullopt};
    {
        std::lock_guard lock(m_pendingLock);
        if (m_closedReason)
            return RTSPError::connectionFailed(*m_closedReason);
        m_pending.push_back(&pending);  // before sending, so an instant reply finds it
    }
    // Stays EBADF when teardown already took the descriptor, so the request is reported as a
    // failed send.
    int sendError = EBADF;
    {
        // Serialises whole requests on the socket, and lets teardown close the descriptor only
        // after a send in progress finishes.
        std::lock_guard sendLock(m_sendLock);
        int fd = -1;
        {
            std::lock_guard lock(m_stateLock);
            fd = m_socketFD;
        }
        if (fd >= 0)
            sendError = RTSPSocket::sendAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }

    std::unique_lock lock(m_pendingLock);
    if (sendError == 0) {
        // Wakes on this request's reply or on the connection closing; otherwise the reply timeout
        // ends the wait.
        m_pendingChanged.wait_for(lock, m_timeouts.reply, [&] { return pending.response || m_closedReason; });
    }
    std::erase(m_pending, &pending);
    // A reply that arrived is returned even if the connection closed meanwhile.
    if (pending.response)
        return std::move(*pending.response);
    if (m_closedReason)
        return RTSPError::connectionFailed(*m_closedReason);
    lock.unlock();

    QString reason;
    if (sendError != 0)
        reason = QStringLiteral("发送 ") + method + QStringLiteral(" 请求失败：") + QString::fromLocal8Bit(std::strerror(sendError));
    else
        reason = QStringLiteral("等待 ") + method + QStringLiteral(" 应答超时（") +
                 QString::number(double(m_timeouts.reply.count()) / 1000.0) + QStringLiteral(" 秒）");
    logger().error(kCategory, reason);
    return RTSPError::connectionFailed(reason);
}

// ---- Reader ----

void RTSPClient::startReadThread(int fd)
{
    // The thread holds a weak reference and locks it for the loop's whole run. The client
    // therefore lives until the loop returns, and if it was released before the thread began, the
    // thread does nothing.
    std::weak_ptr<RTSPClient> weak = weak_from_this();
    m_reader = std::thread([weak, fd] {
        ::pthread_setname_np(::pthread_self(), "RTSPReader");
        if (std::shared_ptr<RTSPClient> self = weak.lock())
            self->readerEnded(self->readLoop(fd));
        // The client may be destroyed right here, on this thread; nothing touches it after.
    });
}

QString RTSPClient::readLoop(int fd)
{
    std::vector<std::uint8_t> area(kReceiveSize);
    InterleavedFramer framer;
    // m_cancelled is tested before and after each receive, so a teardown that wakes the receive
    // ends the loop with the teardown reason rather than an error.
    while (!m_cancelled.load()) {
        const ssize_t received = RTSPSocket::receive(fd, area);
        // errno is saved at once, before any other call can change it.
        const int error = errno;
        if (m_cancelled.load())
            break;
        if (received > 0) {
            // append's result is not checked here; a failed framer makes drain return false, which
            // reports the failure.
            framer.append({area.data(), std::size_t(received)});
            if (!drain(framer)) {
                const QString reason = framingFailureText(*framer.failure(), framer.limit());
                logger().error(kCategory, reason);
                return reason;
            }
            continue;
        }
        if (received == 0) {
            logger().warn(kCategory, QStringLiteral("对端关闭连接（recv 返回 0）"));
            return QStringLiteral("对端关闭连接");
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // A would-block result is retried after a 1 ms pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // EBADF means the descriptor is gone, and the loop ends as a teardown.
        if (error == EBADF)
            break;
        const QString reason = QStringLiteral("读线程出错 errno=") + QString::number(error) + u' ' +
                               QString::fromLocal8Bit(std::strerror(error));
        logger().error(kCategory, reason);
        return reason;
    }
    return closedByTeardown();
}

bool RTSPClient::drain(InterleavedFramer& framer)
{
    while (!m_cancelled.load()) {
        std::optional<InterleavedFramer::Item> item = framer.next();
        if (!item)
            break;
        if (auto* reply = std::get_if<RTSPResponse>(&*item)) {
            handleResponse(std::move(*reply));
            continue;
        }
        const auto& frame = std::get<InterleavedFramer::Frame>(*item);
        // With interleaved=0-1, odd channels carry RTCP and even ones RTP. A frame that does not
        // parse as RTP is dropped and not counted.
        if (frame.channel % 2 == 1) {
            if (onRTCP)
                onRTCP(frame.payload);
        } else if (auto packet = RTPPacket::parse(frame.payload)) {
            m_videoPacketCount.fetch_add(1);
            if (onRTP)
                onRTP(std::move(*packet));
        }
    }
    return !framer.failure();
}

void RTSPClient::handleResponse(RTSPResponse response)
{
    // Replies without a CSeq, or that match no unanswered waiter (late after a timeout, or
    // duplicated), are dropped.
    const auto cseq = RTSPResponse::cseqOf(response.headers);
    if (!cseq)
        return;
    std::lock_guard lock(m_pendingLock);
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const PendingRequest* p) { return p->cseq == *cseq && !p->response; });
    if (it == m_pending.end())
        return;
    (*it)->response = std::move(response);
    m_pendingChanged.notify_all();
}

void RTSPClient::failPending(const QString& reason)
{
    std::lock_guard lock(m_pendingLock);
    // The first reason sticks, so waiters learn why the connection first ended.
    if (!m_closedReason)
        m_closedReason = reason;
    m_pendingChanged.notify_all();
}

void RTSPClient::readerEnded(const QString& reason)
{
    failPending(reason);
    std::weak_ptr<RTSPClient> weak = weak_from_this();
    auto task = [weak] {
        if (std::shared_ptr<RTSPClient> self = weak.lock())
            self->failIfActive();
    };
    // With a Qt application, the state change runs on its event loop rather than on the reader
    // thread; without one, it runs here.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    else
        task();
}

void RTSPClient::failIfActive()
{
    {
        std::lock_guard lock(m_stateLock);
        // Only an active session turns failed; after teardown the state is idle and no change is
        // made.
        if (m_state != State::connecting && m_state != State::ready && m_state != State::playing)
            return;
        m_state = State::failed;
    }
    if (onStateChange)
        onStateChange(State::failed);
}

void RTSPClient::teardown()
{
    int fd = -1;
    std::thread reader;
    {
        std::lock_guard lock(m_stateLock);
        // Set even when no socket is open, so a connect still in progress aborts at its next
        // cancel check.
        m_cancelled.store(true);
        if (m_socketFD < 0)
            return;
        fd = std::exchange(m_socketFD, -1);
        reader = std::move(m_reader);
        // The state goes to idle directly; the callback is invoked at the end, outside the lock.
        m_state = State::idle;
    }
    // shutdown() wakes a receive or send blocked on the socket; the descriptor is closed
    // only once neither can use it any more, so its number is never reused under them.
    ::shutdown(fd, SHUT_RDWR);
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();  // called from a callback: the loop sees the cancel and ends
        else
            reader.join();
    }
    {
        // Taking m_sendLock lets a send that read the descriptor before the exchange finish first.
        std::lock_guard sendLock(m_sendLock);
        ::close(fd);
    }
    // Any request still waiting fails with the teardown reason.
    failPending(closedByTeardown());
    if (onStateChange)
        onStateChange(State::idle);
}

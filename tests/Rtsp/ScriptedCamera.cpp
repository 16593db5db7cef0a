/*
 * Runs a one-client RTSP test server on the loopback interface. The constructor binds a port the
 * kernel picks and starts serve() on its own thread; serve() accepts one client at a time, cuts
 * its bytes into requests at each blank line, logs each under m_lock and sends back whatever the
 * script returns. Tests push bytes with send(), drop the client with closeConnection() and read
 * the log with requests(). The destructor stops the thread by shutting both sockets down. The free
 * helpers build an RTSP reply echoing the request's CSeq, a '$' interleaved frame and a small RTP
 * packet.
 */
#include "ScriptedCamera.h"

#include "Rtsp/RTSPResponse.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ScriptedCamera::ScriptedCamera(Script script)
    : m_script(std::move(script))
{
    m_listenFD = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listenFD, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listenFD, 4);
    ::getsockname(m_listenFD, reinterpret_cast<sockaddr*>(&address), &length);
    // sin_port was left 0, so the kernel chose the port; getsockname reads it back for url().
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

ScriptedCamera::~ScriptedCamera()
{
    {
        // m_stopping is set under the lock first, so serve() quits instead of accepting again.
        // Shutting the client socket ends its recv loop, and shutting the listening socket makes
        // the blocked accept4 fail.
        std::lock_guard lock(m_lock);
        m_stopping = true;
        if (m_connectionFD >= 0)
            ::shutdown(m_connectionFD, SHUT_RDWR);
    }
    ::shutdown(m_listenFD, SHUT_RDWR);
    m_thread.join();
    ::close(m_listenFD);
}

std::string ScriptedCamera::url(const std::string& path) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> ScriptedCamera::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void ScriptedCamera::send(const std::string& bytes)
{
    std::lock_guard lock(m_lock);
    if (m_connectionFD >= 0)
        ::send(m_connectionFD, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ScriptedCamera::closeConnection()
{
    std::lock_guard lock(m_lock);
    if (m_connectionFD >= 0)
        ::shutdown(m_connectionFD, SHUT_RDWR);
}

bool ScriptedCamera::hasConnection() const
{
    std::lock_guard lock(m_lock);
    return m_connectionFD >= 0;
}

void ScriptedCamera::serve()
{
    while (true) {
        // Fails once the destructor shuts the listening socket down, which ends the thread.
        const int fd = ::accept4(m_listenFD, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        {
            std::lock_guard lock(m_lock);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_connectionFD = fd;
        }
        std::string pending;
        char chunk[4096];
        // Counts requests within this connection only, so each accept starts again at 0.
        int index = 0;
        ssize_t received;
        while ((received = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
            pending.append(chunk, std::size_t(received));
            // Several requests may arrive in one chunk, or one may span chunks; the loop drains
            // every complete one and keeps the remainder in pending.
            for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                const std::string request = pending.substr(0, end + 4);
                pending.erase(0, end + 4);
                {
                    std::lock_guard lock(m_lock);
                    m_requests.push_back(request);
                }
                // The script runs without m_lock held, so it may call send() or closeConnection()
                // without deadlocking.
                const std::string reply = m_script(request, index++);
                if (!reply.empty())
                    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        // Cleared under the lock before close, so send() and closeConnection() stop using the
        // descriptor first.
        std::lock_guard lock(m_lock);
        m_connectionFD = -1;
        ::close(fd);
        if (m_stopping)
            return;
    }
}

std::string rtspReply(const std::string& request, const std::string& status, const std::string& headers,
                      const std::string& body)
{
    // A request with no readable CSeq gets CSeq 0.
    const auto cseq = RTSPResponse::cseqOf(request);
    std::string reply = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq.value_or(0)) + "\r\n" + headers;
    if (!body.empty())
        reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return reply + "\r\n" + body;
}

std::string interleavedFrame(unsigned channel, const std::string& payload)
{
    // The length is two big-endian bytes: a 300-byte payload gives 0x01 0x2C. The channel is cut
    // to one byte.
    std::string frame = {'$', char(channel), char(payload.size() >> 8), char(payload.size() & 0xFF)};
    return frame + payload;
}

std::string rtpPacket(unsigned payloadType, unsigned sequence, const std::string& payload)
{
    // 0x80 is RTP version 2 with no padding, extension or CSRCs. Then come the 16-bit sequence,
    // timestamp 1 and SSRC 2 as big-endian words.
    std::string packet = {char(0x80), char(payloadType), char(sequence >> 8), char(sequence & 0xFF), 0, 0, 0, 1,
                          0, 0, 0, 2};
    return packet + payload;
}

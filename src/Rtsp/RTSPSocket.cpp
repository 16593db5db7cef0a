#include "Rtsp/RTSPSocket.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RTSPSocket {

namespace {

constexpr std::chrono::milliseconds kCancelPollInterval{50};

bool setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Waits for a non-blocking connect to finish; 0 or the errno.
int finishConnect(int fd, std::chrono::milliseconds timeout, const std::atomic<bool>& cancelled)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (cancelled.load())
            return ECANCELED;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, int(std::min(left, kCancelPollInterval).count()));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
                return errno;
            return error;
        }
    }
}

}  // namespace

std::optional<in_addr> resolveHost(const std::string& host)
{
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1)
        return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || !results)
        return std::nullopt;
    address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
    ::freeaddrinfo(results);
    return address;
}

Opened open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
            const std::atomic<bool>& cancelled)
{
    const auto address = resolveHost(host);
    if (!address)
        return {-1, EHOSTUNREACH};
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {-1, errno};

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = *address;

    int error = setNonBlocking(fd, true) ? 0 : errno;
    if (error == 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
        error = (errno == EINPROGRESS || errno == EINTR) ? finishConnect(fd, timeout, cancelled) : errno;
    if (error == 0 && !setNonBlocking(fd, false))
        error = errno;
    if (error != 0) {
        ::close(fd);
        return {-1, error};
    }
    return {fd, 0};
}

int sendAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes = bytes.subspan(std::size_t(sent));
    }
    return 0;
}

ssize_t receive(int fd, std::span<std::uint8_t> into)
{
    while (true) {
        const ssize_t received = ::recv(fd, into.data(), into.size(), 0);
        if (received >= 0 || errno != EINTR)
            return received;
    }
}

}  // namespace RTSPSocket

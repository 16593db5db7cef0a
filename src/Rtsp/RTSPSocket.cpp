/*
 * Opens, writes and reads an IPv4 TCP socket. open() resolves the host and connects under one
 * shared deadline. The lookup runs on a detached thread and the connect runs non-blocking, so both
 * waits wake at least every 50 ms to check the deadline and the cancelled flag. The socket is made
 * blocking again before it is returned; sendAll() and receive() then work on it, retrying on
 * EINTR.
 */
#include "Rtsp/RTSPSocket.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RTSPSocket {

namespace {

// Longest single wait between checks of the cancelled flag, which bounds how late a cancel is
// noticed.
constexpr std::chrono::milliseconds kCancelPollInterval{50};

bool setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Waits for a non-blocking connect to finish; 0 or the errno.
int finishConnect(int fd, Clock::time_point deadline, const std::atomic<bool>& cancelled)
{
    while (true) {
        if (cancelled.load())
            return ECANCELED;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd pfd{fd, POLLOUT, 0};
        // Each poll waits 50 ms or the time left, whichever is smaller: with 120 ms left it waits
        // 50, 50, then 20. EINTR and a zero result loop back to the cancel and deadline checks.
        const int ready = ::poll(&pfd, 1, int(std::min(left, kCancelPollInterval).count()));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // Writability means the connect has finished. SO_ERROR then tells whether it succeeded
            // (0) or which errno it failed with.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
                return errno;
            return error;
        }
    }
}

// What a lookup thread hands back. Shared with the thread, which may outlive the wait.
struct PendingLookup {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int code = 0;
    in_addr address{};
};

void lookUp(const std::string& host, PendingLookup& pending)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &results);
    in_addr address{};
    if (code == 0 && results)
        address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
    else if (code == 0)
        code = EAI_NONAME;
    if (results)
        ::freeaddrinfo(results);
    {
        // The result is published under the lock together with done, so the waiter never sees done
        // without code and address.
        std::lock_guard guard(pending.lock);
        pending.done = true;
        pending.code = code;
        pending.address = address;
    }
    pending.finished.notify_all();
}

}  // namespace

Lookup resolveHost(const std::string& host, Clock::time_point deadline, const std::atomic<bool>& cancelled)
{
    Lookup lookup;
    if (::inet_pton(AF_INET, host.c_str(), &lookup.address) == 1) {
        lookup.end = Lookup::End::resolved;
        return lookup;
    }
    if (cancelled.load()) {
        lookup.end = Lookup::End::cancelled;
        return lookup;
    }
    // The system's resolver may take far longer than the attempt to give up, and cannot be
    // interrupted: the lookup gets a thread of its own, which holds what it hands back.
    auto pending = std::make_shared<PendingLookup>();
    try {
        // The thread holds its own copy of host and a share of pending. It can therefore finish
        // and write after resolveHost has returned on timeout or cancel.
        std::thread([host, pending] {
            ::pthread_setname_np(::pthread_self(), "RTSPLookup");
            lookUp(host, *pending);
        }).detach();
    } catch (const std::system_error&) {
        lookup.code = EAI_SYSTEM;
        return lookup;
    }
    std::unique_lock lock(pending->lock);
    while (!pending->done) {
        if (cancelled.load()) {
            lookup.end = Lookup::End::cancelled;
            return lookup;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            lookup.end = Lookup::End::timedOut;
            return lookup;
        }
        // Wakes on the lookup's notify, or after at most 50 ms to recheck cancel and deadline;
        // spurious wakes just loop.
        pending->finished.wait_until(lock, std::min(deadline, now + kCancelPollInterval));
    }
    lookup.code = pending->code;
    lookup.address = pending->address;
    lookup.end = pending->code == 0 ? Lookup::End::resolved : Lookup::End::failed;
    return lookup;
}

Opened open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
            const std::atomic<bool>& cancelled)
{
    // The lookup is part of the attempt: it and the connect share one deadline.
    const auto deadline = Clock::now() + timeout;
    Opened opened;
    opened.lookup = resolveHost(host, deadline, cancelled);
    if (opened.lookup.end != Lookup::End::resolved)
        return opened;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = opened.lookup.address;

    int error = setNonBlocking(fd, true) ? 0 : errno;
    if (error == 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
        error = (errno == EINPROGRESS || errno == EINTR) ? finishConnect(fd, deadline, cancelled) : errno;
    // Back to blocking, so later send and recv calls wait instead of failing with EAGAIN.
    if (error == 0 && !setNonBlocking(fd, false))
        error = errno;
    // On any failure the socket is closed here, so the caller receives an fd only on success.
    if (error != 0) {
        ::close(fd);
        opened.error = error;
        return opened;
    }
    opened.fd = fd;
    return opened;
}

int sendAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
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
        // Returns 0 at end of stream and -1 with errno for any error except EINTR, which is
        // retried.
        if (received >= 0 || errno != EINTR)
            return received;
    }
}

}  // namespace RTSPSocket

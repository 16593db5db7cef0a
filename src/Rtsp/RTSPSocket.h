#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include <netinet/in.h>
#include <sys/types.h>

// Blocking IPv4 TCP helpers of the RTSP connection.
namespace RTSPSocket {

using Clock = std::chrono::steady_clock;

// How looking a host up ended.
struct Lookup {
    enum class End { resolved, failed, timedOut, cancelled };
    End end = End::failed;
    in_addr address{};  // when resolved
    int code = 0;       // getaddrinfo's code when failed
};

// A dotted IPv4 text directly, else the first IPv4 stream address of a name lookup. The
// lookup runs on a thread of its own and is waited for until the deadline or the cancel
// (polled); one nobody waits for any more finishes on its own and its answer is dropped.
Lookup resolveHost(const std::string& host, Clock::time_point deadline, const std::atomic<bool>& cancelled);

struct Opened {
    int fd = -1;    // -1 on failure
    int error = 0;  // errno of a failed connect
    Lookup lookup;  // a connect is tried only once the host resolved
};

// Looks the host up and connects, both within timeout (ETIMEDOUT after it), and returns a
// blocking socket. cancelled is polled while waiting; once it is set the attempt ends
// with ECANCELED (or a cancelled lookup).
Opened open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
            const std::atomic<bool>& cancelled);

// Writes every byte, retrying after EINTR, without raising SIGPIPE. 0 or the errno.
int sendAll(int fd, std::span<const std::uint8_t> bytes);

// One receive, retried after EINTR. Like recv(2): bytes read, 0 at end, -1 with errno.
ssize_t receive(int fd, std::span<std::uint8_t> into);

}  // namespace RTSPSocket

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <netinet/in.h>
#include <sys/types.h>

// Blocking IPv4 TCP helpers of the RTSP connection.
namespace RTSPSocket {

// A dotted IPv4 text directly, else the first IPv4 stream address of a name lookup.
std::optional<in_addr> resolveHost(const std::string& host);

struct Opened {
    int fd = -1;    // -1 on failure
    int error = 0;  // errno of the failure
};

// Connects within timeout (ETIMEDOUT after it) and returns a blocking socket. A name
// that does not resolve fails with EHOSTUNREACH. cancelled is polled while waiting;
// once it is set the attempt ends with ECANCELED.
Opened open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
            const std::atomic<bool>& cancelled);

// Writes every byte, retrying after EINTR, without raising SIGPIPE. 0 or the errno.
int sendAll(int fd, std::span<const std::uint8_t> bytes);

// One receive, retried after EINTR. Like recv(2): bytes read, 0 at end, -1 with errno.
ssize_t receive(int fd, std::span<std::uint8_t> into);

}  // namespace RTSPSocket

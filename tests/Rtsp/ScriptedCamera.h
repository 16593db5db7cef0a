#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in camera on 127.0.0.1 that answers each RTSP request with what the test's
// script returns (nothing for an empty text). Serves one connection at a time.
class ScriptedCamera {
public:
    // request: the whole request text; index: 0 for the first request of the connection.
    using Script = std::function<std::string(const std::string& request, int index)>;

    explicit ScriptedCamera(Script script);
    ~ScriptedCamera();

    quint16 port() const { return m_port; }
    std::string url(const std::string& path = "/live/ch1") const;

    std::vector<std::string> requests() const;
    void send(const std::string& bytes);  // to the connected client
    void closeConnection();
    bool hasConnection() const;

private:
    void serve();

    Script m_script;
    int m_listenFD = -1;
    quint16 m_port = 0;
    mutable std::mutex m_lock;
    int m_connectionFD = -1;
    bool m_stopping = false;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Helpers for scripts.
std::string rtspReply(const std::string& request, const std::string& status, const std::string& headers = {},
                      const std::string& body = {});
std::string interleavedFrame(unsigned channel, const std::string& payload);
std::string rtpPacket(unsigned payloadType, unsigned sequence, const std::string& payload = "x");

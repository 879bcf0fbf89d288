// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera server on the loopback for the network driver's tests, as a child process in a
// process group of its own (ended with the object): ffmpeg's Motion JPEG over HTTP, GStreamer's
// RTSP server, the snapshot, fault-proxy and hostile servers of tests/support/network. Each
// listens on a port free at the time it starts.

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class CameraServer
{
public:
    // Runs argv; when printsPort, waits (up to timeoutMs) for its line "PORT <n>".
    static std::unique_ptr<CameraServer> start(std::vector<std::string> argv, bool printsPort,
                                               int timeoutMs = 20000);
    ~CameraServer();
    CameraServer(const CameraServer&) = delete;
    CameraServer& operator=(const CameraServer&) = delete;

    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    // Writes a line to the server's standard input (the fault proxy's commands).
    void command(const std::string& line);
    // Reads a line of its standard output (after PORT), waiting up to timeoutMs; empty if none.
    std::string readLine(int timeoutMs = 5000);

    // A loopback port nobody listens on now.
    static int freePort();
    // The body of a GET of path from the loopback port (a server's /stats).
    static std::string httpGet(int port, const std::string& path);
    // tests/support/network/<name> of this checkout.
    static std::string script(const std::string& name);

    // ffmpeg -re ... -f mpjpeg -listen 1: serves one client, at http://127.0.0.1:<port>/cam.mjpg.
    static std::unique_ptr<CameraServer> ffmpegMjpeg(const std::string& size, int fps);
    // rtsp_server.py; the stream at rtsp://127.0.0.1:<port>/cam.
    static std::unique_ptr<CameraServer> rtsp(std::vector<std::string> options);
    // snapshot_server.py, fault_proxy.py, hostile_server.py with their options.
    static std::unique_ptr<CameraServer> python(const std::string& scriptName,
                                                std::vector<std::string> options);

private:
    CameraServer() = default;

    pid_t m_pid = -1;
    int m_port = 0;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffered;
};

} // namespace testing_support

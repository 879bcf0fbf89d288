// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/drivers/network/CameraServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// Where the test suites were built from, as the build gives it.
#ifndef LAPSECAM_SOURCE_DIR
#error "LAPSECAM_SOURCE_DIR must be defined"
#endif

// Whether a socket listens on the loopback port, as /proc/net/tcp shows it (state 0A).
bool listening(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[16];
    // The table writes ports as four upper-case hex digits, so 8080 is looked for as ":1F90 ". The
    // colon and the space keep it from matching part of a longer number.
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    while (std::getline(table, line))
        if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

} // namespace

int CameraServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in address is still 0, which makes the kernel choose a free one at bind;
    // getsockname then reads it back.
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    // The socket is closed by now and no longer holds the port, so start the server on it without
    // delay.
    return ntohs(address.sin_port);
}

std::string CameraServer::httpGet(int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    // With HTTP/1.0 the server closes the connection after its answer, and that ends the read loop
    // below. There is no timeout, so this does not suit an endless stream.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    (void)::write(fd, request.data(), request.size());
    std::string answer;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    const std::size_t body = answer.find("\r\n\r\n");
    // Skips the four bytes of the blank line that ends the headers. The status line is not
    // examined, and an answer without a complete header gives an empty string.
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

std::string CameraServer::script(const std::string& name)
{
    return std::string(LAPSECAM_SOURCE_DIR) + "/tests/support/network/" + name;
}

std::unique_ptr<CameraServer> CameraServer::start(std::vector<std::string> argv, bool printsPort,
                                                  int timeoutMs)
{
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the server, and out of servers started
    // later. The copies dup2 makes on 0 and 1 do not inherit the flag, so they survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::vector<char*> args;
    // These pointers reach into argv's strings, which must not change before the exec.
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    // Parent and child both call setpgid, so the group exists whichever runs first. The destructor
    // relies on it to signal the server together with its children.
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        // The server's error output is dropped unless LAPSECAM_SERVER_STDERR is set, to whatever
        // value.
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0 && std::getenv("LAPSECAM_SERVER_STDERR") == nullptr)
            ::dup2(devnull, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(in[0]);
    ::close(out[1]);
    // From here on the object owns the process and both pipe ends, so an exception below stops the
    // server through the destructor.
    std::unique_ptr<CameraServer> server(new CameraServer());
    server->m_pid = pid;
    server->m_stdin = in[1];
    server->m_stdout = out[0];
    if (printsPort) {
        // A timeout and a server that exits early both give an empty line, which fails the check
        // below. A line "PORT 8554" yields 8554, read from offset 5.
        const std::string line = server->readLine(timeoutMs);
        if (line.rfind("PORT ", 0) != 0)
            throw std::runtime_error(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") +
                                     " did not start: \"" + line + "\"");
        server->m_port = std::atoi(line.c_str() + 5);
    }
    return server;
}

CameraServer::~CameraServer()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        int status = 0;
        // Allows up to 200 waits of 10 ms, about two seconds, for an orderly end. The loop stops
        // early once waitpid has reaped the server.
        for (int i = 0; i < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the loop already reaped the server, waitpid returns -1 here, not 0, so only one that
        // is still running is killed and waited for.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        ::kill(-m_pid, SIGKILL); // anything the server started
    }
    if (m_stdin >= 0)
        ::close(m_stdin);
    if (m_stdout >= 0)
        ::close(m_stdout);
}

void CameraServer::command(const std::string& line)
{
    const std::string text = line + "\n";
    // A partial write counts as a failure too, as the server would see a broken command.
    if (::write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the server takes no command");
}

std::string CameraServer::readLine(int timeoutMs)
{
    // One deadline covers the whole call, so output that trickles in without a newline cannot
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looked at before reading, because one read may bring several lines: after "a\nb\n" this
        // call returns "a" and the next returns "b" without touching the pipe.
        if (const std::size_t end = m_buffered.find('\n'); end != std::string::npos) {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd watched{m_stdout, POLLIN, 0};
        // On a timeout or an interrupted poll the loop goes round again, and the deadline check
        // above decides whether to stop.
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[512];
        const ssize_t got = ::read(m_stdout, chunk, sizeof chunk);
        // The server closed its output or the read failed. An unfinished line stays in m_buffered
        // and is not returned.
        if (got <= 0)
            return {};
        m_buffered.append(chunk, static_cast<std::size_t>(got));
    }
}

std::unique_ptr<CameraServer> CameraServer::ffmpegMjpeg(const std::string& size, int fps)
{
    const int port = freePort();
    // The port is chosen here and ffmpeg does not announce it, so start() is told not to wait for
    // a PORT line.
    auto server = start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                         "testsrc2=size=" + size + ":rate=" + std::to_string(fps), "-c:v", "mjpeg",
                         "-q:v", "5", "-f", "mpjpeg", "-listen", "1",
                         "http://127.0.0.1:" + std::to_string(port) + "/cam.mjpg"},
                        false);
    server->m_port = port;
    // Listening takes a moment; a probe connection would be the one client ffmpeg serves.
    for (int i = 0; i < 400; ++i) {
        // Tried 400 times at 25 ms, so about ten seconds. If it never listens, the exception below
        // destroys server, which ends ffmpeg.
        if (listening(port))
            return server;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("ffmpeg does not listen on " + std::to_string(port));
}

std::unique_ptr<CameraServer> CameraServer::rtsp(std::vector<std::string> options)
{
    std::vector<std::string> argv{"/usr/bin/python3", script("rtsp_server.py")};
    // The options follow the script's path, so the script sees them as its own arguments. start()
    // then waits for its PORT line.
    argv.insert(argv.end(), options.begin(), options.end());
    return start(argv, true);
}

std::unique_ptr<CameraServer> CameraServer::python(const std::string& scriptName,
                                                   std::vector<std::string> options)
{
    // As in rtsp(), with a script of the caller's choice: it must lie in the same directory and
    // print "PORT " and its number as its first line.
    std::vector<std::string> argv{"/usr/bin/python3", script(scriptName)};
    argv.insert(argv.end(), options.begin(), options.end());
    return start(argv, true);
}

} // namespace testing_support

// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/LibavLog.h"

#include "platform/avicap/picture/SecretText.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcLibav, "lapsecam.libav", QtWarningMsg)

namespace avicap {

namespace {

constexpr auto RepeatAfter = std::chrono::hours(1);

struct Cause
{
    std::chrono::steady_clock::time_point told{};
    unsigned long long since = 0; // repeats not told since then
};

// av_log is called from any thread: the I/O worker, a network camera's, libav's own.
std::mutex& causesLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, Cause>& causes()
{
    static std::map<std::string, Cause> seen;
    return seen;
}

std::vector<std::string>& secrets() // under causesLock()
{
    static std::vector<std::string> hidden;
    return hidden;
}

void logLine(void* context, int level, const char* format, va_list arguments)
{
    const bool information = level > AV_LOG_WARNING;
    if (level > AV_LOG_INFO || (information && !lcLibav().isInfoEnabled()) || format == nullptr)
        return;
    // The cause is the message before its numbers are filled in, and who said it.
    const AVClass* const* avClass = static_cast<const AVClass* const*>(context);
    std::string key = avClass && *avClass ? (*avClass)->class_name : "";
    key += '\n';
    key += format;
    unsigned long long repeats = 0;
    std::vector<std::string> hidden;
    {
        const std::lock_guard<std::mutex> guard(causesLock());
        Cause& cause = causes()[key];
        const auto now = std::chrono::steady_clock::now();
        if (cause.told != std::chrono::steady_clock::time_point{} &&
            now - cause.told < RepeatAfter) {
            ++cause.since;
            return;
        }
        repeats = cause.since;
        cause.told = now;
        cause.since = 0;
        hidden = secrets();
    }
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
    // A URL in a line (a connection that failed) may carry a camera's password.
    std::string text = withoutSecrets(line, hidden);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        return;
    if (repeats > 0)
        text += " (said " + std::to_string(repeats) + " more times since it was last logged)";
    if (information)
        qCInfo(lcLibav).noquote() << text.c_str();
    else
        qCWarning(lcLibav).noquote() << text.c_str();
}

// Made after what the callback uses, so undone before it at exit: a library logging while the
// program ends (the I/O worker finishing a conversion) falls back to libav's own stderr lines.
struct Route
{
    Route()
    {
        (void)causesLock();
        (void)causes();
        (void)secrets();
        (void)lcLibav();
        av_log_set_callback(logLine);
    }
    ~Route() { av_log_set_callback(av_log_default_callback); }
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;
};

} // namespace

void routeLibavLog()
{
    static Route route;
}

void hideInLibavLog(const std::string& secret)
{
    if (secret.empty())
        return;
    routeLibavLog();
    const std::lock_guard<std::mutex> guard(causesLock());
    std::vector<std::string>& hidden = secrets();
    if (std::find(hidden.begin(), hidden.end(), secret) == hidden.end())
        hidden.push_back(secret);
}

} // namespace avicap

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The outcome of a file or encoder operation of the capture service: success, or the reason of the
// failure as the user is to read it ("Cannot open /home/ann/VIDEO/x.avi: Permission denied").

#include <string>
#include <utility>

namespace avicap {

class [[nodiscard]] Result
{
public:
    static Result success() { return Result(); }
    static Result failure(std::string error) { return Result(std::move(error)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

private:
    Result() = default;
    explicit Result(std::string error) : m_failed(true), m_error(std::move(error)) {}

    bool m_failed = false;
    std::string m_error;
};

// "<what>: <strerror(errorNumber)>", the form every errno failure of the service is reported in.
std::string errnoMessage(const std::string& what, int errorNumber);
// "<what>: <FFmpeg's text for errorCode>".
std::string libavMessage(const std::string& what, int errorCode);

} // namespace avicap

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The component library's exception classes: each carries a fixed message text that the
// application's top-level handler shows.

#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// "'%s' is not a valid integer value" and the other conversion failures.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

class ERangeError : public Exception
{
public:
    ERangeError() : Exception("Range check error") {}
};

class EIntOverflow : public Exception
{
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

class EZeroDivide : public Exception
{
public:
    EZeroDivide() : Exception("Floating point division by zero") {}
};

class EInvalidOp : public Exception
{
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

// File errors carry the platform's error code with its text ("File not found", ...).
class EInOutError : public Exception
{
public:
    EInOutError(int errorCode, std::string message)
        : Exception(std::move(message)), m_errorCode(errorCode)
    {
    }
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// Registry failures: "Failed to create key %s", "Failed to set data for '%s'", ...
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

} // namespace vcl

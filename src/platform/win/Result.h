// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The outcome of an operation of the platform: success, or the reason of the failure as the user
// is to read it ("Cannot open /home/ann/VIDEO/x.avi: Permission denied"), with a system call's
// errno beside it. Expected<T> is the same for an operation that yields a value. Every layer
// reports failures in this one shape; the program's own code sees the platform's codes instead.

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace win {

class [[nodiscard]] Result
{
public:
    static Result success() { return Result(); }
    static Result failure(std::string error) { return Result(std::move(error)); }
    // A system call's failure: its errno kept beside the text, for callers that act on it.
    static Result failure(std::string error, int errorNumber)
    {
        Result r(std::move(error));
        r.m_errorNumber = errorNumber;
        return r;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }
    int errorNumber() const { return m_errorNumber; } // 0 when the failure has none

private:
    Result() = default;
    explicit Result(std::string error) : m_failed(true), m_error(std::move(error)) {}

    bool m_failed = false;
    std::string m_error;
    int m_errorNumber = 0;
};

// A value, or the reason there is none, in the same words as Result's.
//   Expected<std::unique_ptr<OpenDmlFile>> file = OpenDmlFile::create(...);
//   if (!file)
//       return Result::failure(file.error());
template <typename T> class [[nodiscard]] Expected
{
public:
    Expected(T value) : m_value(std::move(value)) {}
    // From what converts to T: a std::shared_ptr<Frame> for a std::shared_ptr<const Frame>.
    template <typename U>
    requires(std::is_convertible_v<U&&, T> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Result>) Expected(U&& value)
        : m_value(std::forward<U>(value))
    {
    }
    Expected(Result failure) : m_failure(std::move(failure)) { assert(!m_failure.ok()); }
    static Expected failure(std::string error)
    {
        return Expected(Result::failure(std::move(error)));
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_failure.error(); }
    int errorNumber() const { return m_failure.errorNumber(); }
    // The failure alone (its errno kept), to hand on where no value is wanted.
    Result result() const { return m_failure; }

    T& value() &
    {
        assert(ok());
        return *m_value;
    }
    const T& value() const&
    {
        assert(ok());
        return *m_value;
    }
    T&& value() &&
    {
        assert(ok());
        return std::move(*m_value);
    }
    // The value, or fallback when there is none: a null pointer, say.
    T valueOr(T fallback) const& { return ok() ? *m_value : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::move(*m_value) : std::move(fallback); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::optional<T> m_value;
    Result m_failure = Result::success();
};

// "<what>: <strerror(errorNumber)>", the form every errno failure is reported in.
std::string errnoMessage(const std::string& what, int errorNumber);
// A failure in that form, with errorNumber kept.
Result errnoFailure(const std::string& what, int errorNumber);

} // namespace win

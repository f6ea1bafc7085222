// Result<T>: the value of a call of the client API, or the Error that stopped it.
#pragma once

#include <cstdlib>
#include <optional>
#include <utility>

#include "tessel/reg/error.h"

namespace tessel::reg {

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(error) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // The value; only when ok() (otherwise the program stops).
    T& value() & { return Checked(); }
    const T& value() const& { return const_cast<Result*>(this)->Checked(); }
    T&& value() && { return std::move(Checked()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    // What failed; a zero Error when ok().
    const Error& error() const { return error_; }
    Status status() const { return error_.status; }

  private:
    T& Checked() {
        if (!value_) {
            std::abort();
        }
        return *value_;
    }

    std::optional<T> value_;
    Error error_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(error) {}

    bool ok() const { return error_.status >= 0; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    Status status() const { return error_.status; }

  private:
    Error error_;
};

}  // namespace tessel::reg

// A value or an error, returned by every fallible operation of the core.
//
// Modelled on LLVM's Expected: [[nodiscard]] so a failure cannot be dropped
// unchecked, and a pair of macros for the common "return if error" shape.
// Hand-rolled storage keeps <variant> out of the core's headers.
#pragma once

#include <new>
#include <utility>

namespace host {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<E> unexpected(E error) {
  return Unexpected<E>{std::move(error)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  Expected(E error) : ok_(false) { new (&error_) E(std::move(error)); }
  Expected(Unexpected<E> u) : ok_(false) { new (&error_) E(std::move(u.error)); }

  Expected(Expected&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) E(std::move(other.error_));
    }
  }
  Expected(const Expected& other) : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(other.value_);
    } else {
      new (&error_) E(other.error_);
    }
  }
  Expected& operator=(Expected other) noexcept {
    destroy();
    ok_ = other.ok_;
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) E(std::move(other.error_));
    }
    return *this;
  }
  ~Expected() { destroy(); }

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  T& operator*() & { return value_; }
  const T& operator*() const& { return value_; }
  T&& operator*() && { return std::move(value_); }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  void destroy() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~E();
    }
  }

  bool ok_;
  union {
    T value_;
    E error_;
  };
};

// Success or an error, for operations that produce no value.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() : ok_(true) {}
  Expected(E error) : ok_(false) { new (&error_) E(std::move(error)); }
  Expected(Unexpected<E> u) : ok_(false) { new (&error_) E(std::move(u.error)); }
  Expected(Expected&& other) noexcept : ok_(other.ok_) {
    if (!ok_) new (&error_) E(std::move(other.error_));
  }
  Expected(const Expected& other) : ok_(other.ok_) {
    if (!ok_) new (&error_) E(other.error_);
  }
  Expected& operator=(Expected other) noexcept {
    destroy();
    ok_ = other.ok_;
    if (!ok_) new (&error_) E(std::move(other.error_));
    return *this;
  }
  ~Expected() { destroy(); }

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }

  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  void destroy() {
    if (!ok_) error_.~E();
  }

  bool ok_;
  union {
    E error_;
  };
};

}  // namespace host

// Evaluates `expr` (an Expected); on error returns the error from the
// enclosing function, otherwise binds the value to a new variable `var`.
#define KESTRUM_TRY_ASSIGN(var, expr)                        \
  auto var##_expected_ = (expr);                             \
  if (!var##_expected_) return std::move(var##_expected_).error(); \
  auto var = std::move(var##_expected_).value()

// Evaluates `expr` (an Expected of any kind) and returns its error, if any.
#define KESTRUM_TRY(expr)                                    \
  do {                                                       \
    auto kestrum_try_result_ = (expr);                       \
    if (!kestrum_try_result_) return std::move(kestrum_try_result_).error(); \
  } while (0)

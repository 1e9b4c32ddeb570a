// A value or an error, returned by every fallible operation of the core.
//
// [[nodiscard]], so that a call whose result is ignored does not compile
// quietly; move-only, so that a result is consumed once; and `value()`,
// `operator*`, `operator->` and `error()` assert, in builds with assertions
// on, that the result holds what they read. Unlike LLVM's Expected it does
// not check at destruction that it was tested. A pair of macros gives the
// common "return if error" shape. Hand-rolled storage keeps <variant> out of
// the core's headers.
#pragma once

#include <cassert>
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
  // By reference, not by value: a returned value is moved once, into place,
  // with no temporary to destroy at every return.
  Expected(T&& value) : ok_(true) { new (&value_) T(std::move(value)); }
  Expected(const T& value) : ok_(true) { new (&value_) T(value); }
  Expected(E&& error) : ok_(false) { new (&error_) E(std::move(error)); }
  Expected(const E& error) : ok_(false) { new (&error_) E(error); }
  Expected(Unexpected<E> u) : ok_(false) { new (&error_) E(std::move(u.error)); }

  Expected(Expected&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) E(std::move(other.error_));
    }
  }
  Expected& operator=(Expected&& other) noexcept {
    if (this == &other) return *this;
    destroy();
    ok_ = other.ok_;
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) E(std::move(other.error_));
    }
    return *this;
  }
  Expected(const Expected&) = delete;
  Expected& operator=(const Expected&) = delete;
  ~Expected() { destroy(); }

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T& value() & { return (assert(ok_ && "value() of an error"), value_); }
  const T& value() const& { return (assert(ok_ && "value() of an error"), value_); }
  T&& value() && { return (assert(ok_ && "value() of an error"), std::move(value_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return (assert(!ok_ && "error() of a value"), error_); }
  const E& error() const& { return (assert(!ok_ && "error() of a value"), error_); }
  E&& error() && { return (assert(!ok_ && "error() of a value"), std::move(error_)); }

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
  Expected(E&& error) : ok_(false) { new (&error_) E(std::move(error)); }
  Expected(const E& error) : ok_(false) { new (&error_) E(error); }
  Expected(Unexpected<E> u) : ok_(false) { new (&error_) E(std::move(u.error)); }
  Expected(Expected&& other) noexcept : ok_(other.ok_) {
    if (!ok_) new (&error_) E(std::move(other.error_));
  }
  Expected& operator=(Expected&& other) noexcept {
    if (this == &other) return *this;
    destroy();
    ok_ = other.ok_;
    if (!ok_) new (&error_) E(std::move(other.error_));
    return *this;
  }
  Expected(const Expected&) = delete;
  Expected& operator=(const Expected&) = delete;
  ~Expected() { destroy(); }

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }

  E& error() & { return (assert(!ok_ && "error() of a success"), error_); }
  const E& error() const& { return (assert(!ok_ && "error() of a success"), error_); }
  E&& error() && { return (assert(!ok_ && "error() of a success"), std::move(error_)); }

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
#define KESTRUM_TRY_ASSIGN(var, expr)                              \
  auto var##_expected_ = (expr);                                   \
  if (!var##_expected_) return std::move(var##_expected_).error(); \
  auto var = std::move(var##_expected_).value()

// Evaluates `expr` (an Expected of any kind) and returns its error, if any.
#define KESTRUM_TRY(expr)                                                    \
  do {                                                                       \
    auto kestrum_try_result_ = (expr);                                       \
    if (!kestrum_try_result_) return std::move(kestrum_try_result_).error(); \
  } while (0)

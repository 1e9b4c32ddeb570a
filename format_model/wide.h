// 128-bit integers as two halves, for the values of u128 and i128 on every
// compiler (MSVC has no built-in 128-bit type).
#pragma once

#include <cstdint>
#include <string>

namespace format_model {

struct Wide {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  friend bool operator==(Wide a, Wide b) { return a.low == b.low && a.high == b.high; }
  friend bool operator!=(Wide a, Wide b) { return !(a == b); }
  bool is_zero() const { return low == 0 && high == 0; }
  bool negative() const { return (high >> 63) != 0; }
};

inline Wide shift_left(Wide value, unsigned bits) {
  if (bits == 0) return value;
  if (bits >= 128) return {};
  if (bits >= 64) return {0, value.low << (bits - 64)};
  return {value.low << bits, (value.high << bits) | (value.low >> (64 - bits))};
}

inline Wide shift_right(Wide value, unsigned bits) {
  if (bits == 0) return value;
  if (bits >= 128) return {};
  if (bits >= 64) return {value.high >> (bits - 64), 0};
  return {(value.low >> bits) | (value.high << (64 - bits)), value.high >> bits};
}

inline Wide negate(Wide value) {
  Wide out{~value.low + 1, ~value.high};
  if (out.low == 0) ++out.high;
  return out;
}

// The low `bits` of `value`, sign-extended from bit `bits - 1`.
inline Wide sign_extend(Wide value, unsigned bits) {
  if (bits >= 128) return value;
  const bool negative = (shift_right(value, bits - 1).low & 1) != 0;
  Wide mask = shift_left(Wide{1, 0}, bits);
  mask = {mask.low - 1, mask.high - (mask.low == 0 ? 1 : 0)};  // 2^bits - 1
  Wide out{value.low & mask.low, value.high & mask.high};
  if (negative) out = {out.low | ~mask.low, out.high | ~mask.high};
  return out;
}

// Zigzag: 0, -1, 1, -2 as 0, 1, 2, 3; `value` is a two's complement integer.
inline Wide zigzag(Wide value) {
  Wide doubled = shift_left(value, 1);
  if (value.negative()) return {~doubled.low, ~doubled.high};
  return doubled;
}

inline Wide unzigzag(Wide value) {
  Wide half = shift_right(value, 1);
  if ((value.low & 1) != 0) return {~half.low, ~half.high};
  return half;
}

// The number of significant bits of `value` as an unsigned number.
inline unsigned bit_width(Wide value) {
  unsigned width = 0;
  for (Wide rest = value; !rest.is_zero(); rest = shift_right(rest, 1)) ++width;
  return width;
}

// Divides `value` by 10 in place and returns the remainder.
inline unsigned divide_by_ten(Wide& value) {
  std::uint64_t remainder = value.high % 10;
  std::uint64_t high = value.high / 10;
  // The low half in two 32-bit steps, carrying the remainder down.
  std::uint64_t upper = (remainder << 32) | (value.low >> 32);
  std::uint64_t upper_quotient = upper / 10;
  remainder = upper % 10;
  std::uint64_t lower = (remainder << 32) | (value.low & 0xffffffffu);
  std::uint64_t lower_quotient = lower / 10;
  remainder = lower % 10;
  value = {(upper_quotient << 32) | lower_quotient, high};
  return static_cast<unsigned>(remainder);
}

// `value` in decimal, as an unsigned number or, when `is_signed`, as two's
// complement.
inline std::string to_decimal(Wide value, bool is_signed) {
  const bool negative = is_signed && value.negative();
  if (negative) value = negate(value);
  if (value.high == 0) return (negative ? "-" : "") + std::to_string(value.low);
  std::string digits;
  while (!value.is_zero())
    digits.insert(digits.begin(), static_cast<char>('0' + divide_by_ten(value)));
  return (negative ? "-" : "") + digits;
}

// value * multiplier + digit, or false when that passes 128 bits.
inline bool multiply_add(Wide& value, unsigned multiplier, unsigned digit) {
  std::uint64_t limbs[4] = {value.low & 0xffffffffu, value.low >> 32, value.high & 0xffffffffu,
                            value.high >> 32};
  std::uint64_t carry = digit;
  for (std::uint64_t& limb : limbs) {
    const std::uint64_t product = limb * multiplier + carry;
    limb = product & 0xffffffffu;
    carry = product >> 32;
  }
  if (carry != 0) return false;
  value = {limbs[0] | (limbs[1] << 32), limbs[2] | (limbs[3] << 32)};
  return true;
}

}  // namespace format_model

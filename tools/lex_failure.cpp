// Why a text does not lex, in words: the lexer records where it stopped and
// the reason's row of host/messages.def (host::lexer::lex_to_stop); the
// reason's text is made here from the text at that byte, and a literal the
// literal scanner refused is read again to find the fault within it.
#include "tools/lex_failure.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/lexer.h"
#include "host/messages.h"
#include "host/scan.h"
#include "host/unicode.h"

namespace kestrum_expand {

using host::Message;
using host::message;
using host::SourcePosition;
using host::lexer::byte_at;
using host::lexer::char_at;
using host::lexer::CharAt;
using host::lexer::find_char_literal_close;
using host::lexer::kBad;
using host::lexer::kMaxRawHashes;
using host::lexer::LexStop;
using host::lexer::Source;
using host::unicode::is_ascii_digit;

namespace {

bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `€` (U+20AC), U+0007: the character at text[i] as a message names it.
std::string describe_char(std::string_view text, std::size_t i) {
  const CharAt c = char_at(text, i);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.c));
  const bool printable = c.c > 0x20 && c.c != 0x7F && c.c != '`' && !(c.c >= 0x80 && c.c < 0xA0);
  if (!printable) return code;
  std::string out = "`";
  out += text.substr(i, c.length);
  out += "` (";
  out += code;
  out += ")";
  return out;
}

// Why the literal at text[pos], which scan_literal refused, is none.
class LiteralDiagnosis {
 public:
  LiteralDiagnosis(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  LexFailure run() {
    const char first = text_[pos_];
    if (is_ascii_digit(first)) return number();
    std::size_t i = pos_;
    if (first == 'b' || first == 'c') {
      prefix_ = text_.substr(pos_, 1);
      ++i;
    }
    if (text_[i] == 'r') return raw(i + 1);
    if (text_[i] == '"') return quoted(i + 1);
    return character(i + 1);
  }

 private:
  static LexFailure at(std::size_t offset, Message reason,
                       std::initializer_list<std::string_view> args = {}) {
    return LexFailure{offset, message(reason, args)};
  }

  LexFailure number() const {
    std::size_t end = pos_;
    while (end < text_.size()) {
      const char c = text_[end];
      const bool sign = (c == '+' || c == '-') && (text_[end - 1] == 'e' || text_[end - 1] == 'E');
      if (c != '.' && !sign && !host::unicode::is_ident_continue(char_at(text_, end).c)) break;
      end += char_at(text_, end).length;
    }
    const std::string_view written = text_.substr(pos_, end - pos_);
    const char base = byte_at(text_, pos_ + 1);
    if (text_[pos_] == '0' && (base == 'b' || base == 'o' || base == 'x')) {
      const int radix = base == 'b' ? 2 : base == 'o' ? 8 : 16;
      std::size_t digit = pos_ + 2;
      while (byte_at(text_, digit) == '_') ++digit;
      if (!is_hex_digit(byte_at(text_, digit))) {
        return at(pos_, Message::NoDigitsAfterBase, {written, text_.substr(pos_ + 1, 1)});
      }
      for (; digit < end && radix < 10; ++digit) {
        if (is_ascii_digit(text_[digit]) && text_[digit] - '0' >= radix) {
          return at(digit, Message::DigitAboveBase,
                    {radix == 2 ? "2" : "8", text_.substr(digit, 1)});
        }
      }
    }
    return at(pos_, Message::InvalidNumber, {written});
  }

  // `"..."`, `b"..."`, `c"..."` from the first byte of the content.
  LexFailure quoted(std::size_t begin) const {
    std::size_t close = begin;
    for (;; ++close) {
      if (close >= text_.size()) return at(pos_, Message::UnterminatedString);
      if (text_[close] == '"') break;
      if (text_[close] == '\\' &&
          (byte_at(text_, close + 1) == '\\' || byte_at(text_, close + 1) == '"')) {
        ++close;
      }
    }
    for (std::size_t i = begin; i < close;) {
      const char c = text_[i];
      if (c == '\\' && byte_at(text_, i + 1) == '\n') {
        i += 2;
        while (i < close && std::strchr(" \t\n\r", text_[i]) != nullptr) ++i;
        continue;
      }
      if (c == '\\') {
        const std::size_t length = escape_length(i, close);
        if (!valid_escape(i, length, '"')) return bad_escape(i, length);
        i += length;
        continue;
      }
      if (std::optional<LexFailure> failure = bad_character(i)) return *failure;
      i += char_at(text_, i).length;
    }
    return suffix(close + 1);
  }

  // `'x'`, `b'x'` from the first byte of the content.
  LexFailure character(std::size_t begin) const {
    const CharAt first = char_at(text_, begin);
    const std::size_t close = find_char_literal_close(text_, begin);
    if (close == kBad) return at(pos_, Message::UnterminatedChar);
    if (close == begin) return at(pos_, Message::EmptyChar);
    std::size_t length = first.length;
    if (first.c == '\\') {
      length = escape_length(begin, close);
      if (!valid_escape(begin, length, '\'')) return bad_escape(begin, length);
    } else if (first.c == '\n' || first.c == '\t' || first.c == '\r' || first.c == '\'') {
      return at(begin, Message::CharMustBeEscaped);
    } else if (std::optional<LexFailure> failure = bad_character(begin)) {
      return *failure;
    }
    if (begin + length != close) return at(pos_, Message::CharHoldsOne);
    return suffix(close + 1);
  }

  // `r"..."`, `br#"..."#`, `cr##"..."##` from the first `#` or the quote.
  LexFailure raw(std::size_t i) const {
    std::uint32_t hashes = 0;
    for (; byte_at(text_, i) == '#'; ++i) {
      if (++hashes > kMaxRawHashes) return at(pos_, Message::TooManyRawHashes);
    }
    if (byte_at(text_, i) != '"') return at(pos_, Message::RawStringWithoutQuote);
    const std::string closer = "\"" + std::string(hashes, '#');
    const std::size_t close = text_.find(closer, i + 1);
    if (close == std::string_view::npos) {
      return at(pos_, Message::UnterminatedRawString, {closer});
    }
    for (std::size_t c = i + 1; c < close; c += char_at(text_, c).length) {
      if (std::optional<LexFailure> failure = bad_character(c)) return *failure;
    }
    return suffix(close + closer.size());
  }

  // A character that the literal's kind does not take as it is written.
  std::optional<LexFailure> bad_character(std::size_t i) const {
    const unsigned char c = static_cast<unsigned char>(text_[i]);
    if (c == '\r') return at(i, Message::BareCrInLiteral);
    if (c == 0 && prefix_ == "c") return at(i, Message::NulInCString);
    if (c >= 0x80 && prefix_ == "b") return at(i, Message::NonAsciiInByteLiteral);
    return std::nullopt;
  }

  // The bytes of the escape at text[i] (its backslash), up to `close`.
  std::size_t escape_length(std::size_t i, std::size_t close) const {
    std::size_t end = i + 1 + char_at(text_, i + 1).length;
    if (byte_at(text_, i + 1) == 'x') end = i + 4;
    if (byte_at(text_, i + 1) == 'u' && byte_at(text_, i + 2) == '{') {
      const std::size_t brace = text_.find('}', i);
      end = brace == std::string_view::npos ? close : brace + 1;
    }
    return (end < close ? end : close) - i;
  }

  // Whether the escape at text[i] is one that a literal of this kind takes,
  // asked of the scanner on a literal that holds only it.
  bool valid_escape(std::size_t i, std::size_t length, char quote) const {
    const std::string literal =
        std::string(prefix_) + quote + std::string(text_.substr(i, length)) + quote;
    return host::lexer::scan_literal(literal, 0).has_value();
  }

  LexFailure bad_escape(std::size_t i, std::size_t length) const {
    return at(i, Message::InvalidEscape, {text_.substr(i, length)});
  }

  LexFailure suffix(std::size_t i) const {
    if (byte_at(text_, i) == '_' && !host::unicode::is_ident_continue(char_at(text_, i + 1).c)) {
      return at(i, Message::UnderscoreSuffix);
    }
    return at(pos_, Message::InvalidLiteral);
  }

  std::string_view text_;
  std::size_t pos_;
  std::string_view prefix_;  // `b`, `c` or nothing
};

// The opening delimiter that the closing one at text[i] closes.
std::string_view opening_for(std::string_view text, std::size_t i) {
  return text[i] == ')' ? "(" : text[i] == ']' ? "[" : "{";
}

// The failure the lexer's stop in `text` (a prepared source) is.
LexFailure explain(std::string_view text, const LexStop& stop) {
  const std::size_t at = stop.offset;
  const std::string_view here = text.substr(at, 1);
  switch (stop.reason) {
    case Message::InvalidLiteral:
      return LiteralDiagnosis(text, at).run();
    case Message::UnclosedDelimiter:
      return {at, message(stop.reason, {here})};
    case Message::UnclosedBefore: {
      const SourcePosition close = source_position(text, stop.other);
      const std::string where = std::to_string(close.line) + ":" + std::to_string(close.column);
      return {at, message(stop.reason, {here, text.substr(stop.other, 1), where})};
    }
    case Message::UnexpectedCloser:
      return {at, message(stop.reason, {opening_for(text, at), here})};
    case Message::UnknownStartOfToken:
      return {at, message(stop.reason, {describe_char(text, at)})};
    case Message::UnknownPrefix:
      return {at,
              message(stop.reason, {text.substr(at, stop.other - at), text.substr(stop.other, 1)})};
    case Message::InvalidRawIdent:  // `r#crate`: the name after the `r#`
      return {at, message(stop.reason, {text.substr(at + 2, stop.other - at - 2)})};
    case Message::InvalidRawLifetime:  // `'r#self`: the name after the `'r#`
      return {at, message(stop.reason, {text.substr(at + 3, stop.other - at - 3)})};
    default:
      return {at, message(stop.reason)};
  }
}

// The first byte of `text` that starts no UTF-8 character.
std::size_t first_bad_byte(std::string_view text) {
  std::size_t at = 0;
  for (std::size_t length; (length = host::unicode::decode_utf8(text, at).length) != 0;)
    at += length;
  return at;
}

// The offset in `text` of the byte at `offset` of its source, which read
// each CRLF as LF.
std::size_t offset_in(std::string_view text, const Source& source, std::size_t offset) {
  if (source.normalized.empty()) return offset;
  std::size_t read = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && byte_at(text, i + 1) == '\n') continue;
    if (read++ == offset) return i;
  }
  return text.size();
}

}  // namespace

std::optional<LexFailure> lex_failure(std::string_view text) {
  Source source;
  if (!host::lexer::prepare(text, source)) {
    const std::size_t bad = first_bad_byte(text);
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[bad]));
    return LexFailure{bad, message(Message::NotUtf8, {byte})};
  }
  LexStop stop;
  if (host::lexer::lex_to_stop(source.text, source.start, stop)) return std::nullopt;
  LexFailure failure = explain(source.text, stop);
  failure.offset = offset_in(text, source, failure.offset);
  return failure;
}

SourcePosition source_position(std::string_view text, std::size_t offset) {
  SourcePosition position;
  const std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (std::size_t i = start; i < offset && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((c & 0xC0) != 0x80 && !(c == '\r' && byte_at(text, i + 1) == '\n')) {
      ++position.column;
    }
  }
  return position;
}

}  // namespace kestrum_expand

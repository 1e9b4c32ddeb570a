#include "kestrum_derive/value_syntax.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrum_derive {
namespace {

using host::Delimiter;
using host::Spacing;
using host::TokenStream;
using host::TokenTree;

// Keywords that cannot name a path segment; `crate`, `self`, `super` and
// `Self` can, and are not listed.
bool is_reserved_word(std::string_view word) {
  static constexpr std::string_view kReserved[] = {
      "as",       "break", "const",    "continue", "else",    "enum",   "extern", "false",
      "fn",       "for",   "if",       "impl",     "in",      "let",    "loop",   "match",
      "mod",      "move",  "mut",      "pub",      "ref",     "return", "static", "struct",
      "trait",    "true",  "type",     "unsafe",   "use",     "where",  "while",  "async",
      "await",    "dyn",   "abstract", "become",   "box",     "do",     "final",  "macro",
      "override", "priv",  "typeof",   "unsized",  "virtual", "yield",  "try",    "_"};
  for (std::string_view reserved : kReserved) {
    if (word == reserved) return true;
  }
  return false;
}

bool is_segment(const TokenTree* token) {
  const host::Ident* ident = token ? token->as_ident() : nullptr;
  return ident && (ident->is_raw() || !is_reserved_word(ident->text()));
}

bool is_word(const TokenTree* token, std::string_view word) {
  const host::Ident* ident = token ? token->as_ident() : nullptr;
  return ident && !ident->is_raw() && ident->text() == word;
}

bool is_punct(const TokenTree* token, char ch) { return token && token->is_punct(ch); }

bool is_joint(const TokenTree* token, char ch) {
  return is_punct(token, ch) && token->as_punct()->spacing() == Spacing::Joint;
}

// The tokens of one stream, read front to back.
class Reader {
 public:
  explicit Reader(const TokenStream& stream) : stream_(&stream) {}
  const TokenTree* peek(std::size_t ahead = 0) const {
    return position_ + ahead < stream_->size() ? &(*stream_)[position_ + ahead] : nullptr;
  }
  void skip(std::size_t count = 1) { position_ += count; }
  bool at_end() const { return position_ >= stream_->size(); }
  void skip_to_end() { position_ = stream_->size(); }

  // `::`, `->`: two punctuations, the first joint to the second.
  bool take_pair(char first, char second) {
    if (!is_joint(peek(), first) || !is_punct(peek(1), second)) return false;
    skip(2);
    return true;
  }
  // `'a`
  bool take_lifetime() {
    if (!is_joint(peek(), '\'') || !peek(1) || !peek(1)->as_ident()) return false;
    skip(2);
    return true;
  }
  bool take_word(std::string_view word) {
    if (!is_word(peek(), word)) return false;
    skip();
    return true;
  }

 private:
  const TokenStream* stream_;
  std::size_t position_ = 0;
};

// A recursive-descent reading of Rust's type grammar, with the parser's
// own stack in place of the call stack: each open construct that holds
// types (a group, generic arguments, a qualified path) is a Level, and the
// state says what is expected next at the innermost one.
class TypeReader {
 public:
  explicit TypeReader(const TokenStream& tokens) { readers_.emplace_back(tokens); }

  bool read_type() {
    levels_.push_back({Level::Kind::Top, Item::Type, State::Done, false});
    State state = State::Type;
    while (state != State::Done && state != State::Fail) state = step(state);
    return state == State::Done;
  }

 private:
  enum class State {
    Type,           // a type starts here
    RefTail,        // after `&`: a lifetime, `mut`, then the type
    PathStart,      // a path, with or without a leading `::`
    Segment,        // a path segment's word
    AfterSegment,   // `::`, generic arguments, `(...)` of `Fn`, `!` of a macro
    AfterPathSep,   // after `::`: a word or `<`
    AfterGenerics,  // after `<...>` or `Fn(...)`: `::` goes on
    AfterFnParams,  // after `fn(...)` or `Fn(...)`: `-> T` or nothing
    AfterType,      // a type ended: `+` and a bound, or what ends the level
    Bound,          // a bound of a trait object: lifetime, `?Sized`, a path
    Item,           // an item of a list level, or its end
    Done,
    Fail,
  };
  // What a list level holds between its commas.
  enum class Item { Type, GenericArg, FnParam };
  struct Level {
    enum class Kind {
      Top,        // the whole value
      Group,      // `(...)`, a list of items
      Array,      // `[T]` or `[T; N]`
      Angle,      // `<...>`, generic arguments
      QSelf,      // `<T` of `<T as Trait>::Name` or `<T>::Name`
      QSelfTrait  // `as Trait` of it
    };
    Kind kind;
    Item item;
    State resume;   // the state once the level is closed
    bool in_group;  // the level opened a group: closing it leaves its reader
  };

  Reader& reader() { return readers_.back(); }
  const TokenTree* peek(std::size_t ahead = 0) { return reader().peek(ahead); }
  Level& level() { return levels_.back(); }

  // Enters the group `peek()` for a level of `kind`.
  State open_group(Level::Kind kind, Item item, State resume, State inside) {
    const host::Group* group = peek()->as_group();
    reader().skip();
    readers_.emplace_back(group->stream());
    levels_.push_back({kind, item, resume, true});
    return inside;
  }
  State open_level(Level::Kind kind, Item item, State resume, State inside) {
    levels_.push_back({kind, item, resume, false});
    return inside;
  }
  State close_level() {
    const Level closed = levels_.back();
    levels_.pop_back();
    if (closed.in_group) readers_.pop_back();
    return closed.resume;
  }

  bool is_group(Delimiter delimiter) {
    const TokenTree* token = peek();
    return token && token->is_group(delimiter);
  }

  // `for<'a, 'b>`, skipped as a whole.
  bool skip_for_lifetimes() {
    if (!reader().take_word("for") || !is_punct(peek(), '<')) return false;
    reader().skip();
    while (!is_punct(peek(), '>')) {
      if (reader().at_end()) return false;
      reader().skip();
    }
    reader().skip();
    return true;
  }

  State step(State state) {
    switch (state) {
      case State::Type:
        return start_type();
      case State::RefTail:
        reader().take_lifetime();
        reader().take_word("mut");
        return State::Type;
      case State::PathStart:
        reader().take_pair(':', ':');
        return State::Segment;
      case State::Segment:
        if (!is_segment(peek())) return State::Fail;
        reader().skip();
        return State::AfterSegment;
      case State::AfterSegment:
        return after_segment();
      case State::AfterPathSep:
        if (is_punct(peek(), '<')) {
          reader().skip();
          return open_level(Level::Kind::Angle, Item::GenericArg, State::AfterGenerics,
                            State::Item);
        }
        return State::Segment;
      case State::AfterGenerics:
        if (reader().take_pair(':', ':')) return State::AfterPathSep;
        return State::AfterType;
      case State::AfterFnParams:
        if (reader().take_pair('-', '>')) return State::Type;
        return State::AfterType;
      case State::AfterType:
        return after_type();
      case State::Bound:
        return start_bound();
      case State::Item:
        return start_item();
      case State::Done:
      case State::Fail:
        break;
    }
    return state;
  }

  State start_type() {
    const TokenTree* token = peek();
    if (!token) return State::Fail;
    if (is_punct(token, '&')) {
      reader().skip();
      return State::RefTail;
    }
    if (is_punct(token, '*')) {
      reader().skip();
      if (!reader().take_word("const") && !reader().take_word("mut")) return State::Fail;
      return State::Type;
    }
    if (is_punct(token, '!')) {
      reader().skip();
      return State::AfterType;
    }
    if (is_punct(token, '<')) {
      reader().skip();
      return open_level(Level::Kind::QSelf, Item::Type, State::AfterPathSep, State::Type);
    }
    if (is_group(Delimiter::Parenthesis)) {
      return open_group(Level::Kind::Group, Item::Type, State::AfterType, State::Item);
    }
    if (is_group(Delimiter::Bracket)) {
      return open_group(Level::Kind::Array, Item::Type, State::AfterType, State::Type);
    }
    if (is_word(token, "_")) {
      reader().skip();
      return State::AfterType;
    }
    if (is_word(token, "dyn") || is_word(token, "impl")) {
      reader().skip();
      return State::Bound;
    }
    if (is_word(token, "for") || is_word(token, "unsafe") || is_word(token, "extern") ||
        is_word(token, "fn")) {
      return start_fn_pointer();
    }
    if (is_joint(token, ':') || is_segment(token)) return State::PathStart;
    return State::Fail;
  }

  // `for<'a> unsafe extern "C" fn(&'a u8, ...) -> u8`
  State start_fn_pointer() {
    if (is_word(peek(), "for") && !skip_for_lifetimes()) return State::Fail;
    reader().take_word("unsafe");
    if (reader().take_word("extern") && peek() && peek()->as_literal()) reader().skip();
    if (!reader().take_word("fn") || !is_group(Delimiter::Parenthesis)) return State::Fail;
    return open_group(Level::Kind::Group, Item::FnParam, State::AfterFnParams, State::Item);
  }

  State after_segment() {
    if (reader().take_pair(':', ':')) return State::AfterPathSep;
    if (is_punct(peek(), '<')) {
      reader().skip();
      return open_level(Level::Kind::Angle, Item::GenericArg, State::AfterGenerics, State::Item);
    }
    if (is_group(Delimiter::Parenthesis)) {  // `Fn(u8) -> u8`
      return open_group(Level::Kind::Group, Item::Type, State::AfterFnParams, State::Item);
    }
    if (is_punct(peek(), '!') && peek(1) && peek(1)->as_group()) {  // a macro: `m!(...)`
      reader().skip(2);
      return State::AfterType;
    }
    return State::AfterType;
  }

  State start_bound() {
    if (reader().take_lifetime()) return State::AfterType;
    if (is_punct(peek(), '?')) reader().skip();  // `?Sized`
    if (is_group(Delimiter::Parenthesis)) {      // `(Trait)`
      return open_group(Level::Kind::Group, Item::Type, State::AfterType, State::Item);
    }
    if (is_word(peek(), "for") && !skip_for_lifetimes()) return State::Fail;
    return State::PathStart;
  }

  // The first token of a list item, or the end of the list.
  State start_item() {
    const Level& current = level();
    if (current.kind == Level::Kind::Group && reader().at_end()) return close_level();
    if (current.kind == Level::Kind::Angle && is_punct(peek(), '>')) {
      reader().skip();
      return close_level();
    }
    switch (current.item) {
      case Item::Type:
        return State::Type;
      case Item::FnParam:
        return start_fn_param();
      case Item::GenericArg:
        return start_generic_arg();
    }
    return State::Fail;
  }

  // `u8`, `name: u8`, `_: u8`, `...`
  State start_fn_param() {
    if (is_joint(peek(), '.') && is_joint(peek(1), '.') && is_punct(peek(2), '.')) {
      reader().skip(3);
      return State::AfterType;
    }
    if (peek() && peek()->as_ident() && is_punct(peek(1), ':') && !is_joint(peek(1), ':')) {
      reader().skip(2);
    }
    return State::Type;
  }

  // `'a`, `3`, `-3`, `{ N + 1 }`, `Item = u8`, `Item: Clone`, or a type.
  State start_generic_arg() {
    const TokenTree* token = peek();
    if (reader().take_lifetime()) return State::AfterType;
    if ((token && token->as_literal()) || is_group(Delimiter::Brace)) {
      reader().skip();
      return State::AfterType;
    }
    if (is_punct(token, '-') && peek(1) && peek(1)->as_literal()) {
      reader().skip(2);
      return State::AfterType;
    }
    if (token && token->as_ident() && is_punct(peek(1), '=') && !is_joint(peek(1), '=')) {
      reader().skip(2);
      return State::Type;
    }
    if (token && token->as_ident() && is_punct(peek(1), ':') && !is_joint(peek(1), ':')) {
      reader().skip(2);
      return State::Bound;
    }
    return State::Type;
  }

  // After a whole type: a `+` bound, or what ends the level it is in.
  State after_type() {
    if (is_punct(peek(), '+')) {
      reader().skip();
      return State::Bound;
    }
    switch (level().kind) {
      case Level::Kind::Top:
        return reader().at_end() ? State::Done : State::Fail;
      case Level::Kind::Group:
        if (reader().at_end()) return close_level();
        if (!is_punct(peek(), ',')) return State::Fail;
        reader().skip();
        return State::Item;
      case Level::Kind::Array:
        if (is_punct(peek(), ';') && peek(1)) reader().skip_to_end();  // the length
        return reader().at_end() ? close_level() : State::Fail;
      case Level::Kind::Angle:
        if (is_punct(peek(), ',')) {
          reader().skip();
          return State::Item;
        }
        if (!is_punct(peek(), '>')) return State::Fail;
        reader().skip();
        return close_level();
      case Level::Kind::QSelf:
        if (reader().take_word("as")) {
          level().kind = Level::Kind::QSelfTrait;
          return State::PathStart;
        }
        return close_qself();
      case Level::Kind::QSelfTrait:
        return close_qself();
    }
    return State::Fail;
  }

  // `>::` after `<T` or `<T as Trait`: the path goes on after it.
  State close_qself() {
    if (!is_punct(peek(), '>') || !is_joint(peek(1), ':') || !is_punct(peek(2), ':')) {
      return State::Fail;
    }
    reader().skip(3);
    return close_level();
  }

  std::vector<Reader> readers_;  // one a group entered, the innermost last
  std::vector<Level> levels_;
};

}  // namespace

bool is_plain_path(const TokenStream& tokens) {
  Reader reader(tokens);
  reader.take_pair(':', ':');
  do {
    if (!is_segment(reader.peek())) return false;
    reader.skip();
  } while (reader.take_pair(':', ':'));
  return reader.at_end();
}

bool is_type(const TokenStream& tokens) { return TypeReader(tokens).read_type(); }

}  // namespace kestrum_derive

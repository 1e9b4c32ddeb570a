// The token model the compiler hands a derive and takes back.
//
// Mirrors `proc_macro`: a TokenStream is a sequence of TokenTrees, each a
// Group, Ident, Punct or Literal with a Span. Streams are reference counted
// and copy-on-write, so copying a stream or a group is O(1); the parser copies
// token lists freely and the generator pastes them back.
//
// Nothing here recurses on nesting depth: printing, debug forms, lexing and
// destruction walk groups with explicit stacks, so input nested thousands of
// groups deep cannot overflow the stack of the compiler's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/expected.h"

namespace host {

// Thrown where a Rust proc-macro would panic (a broken invariant, a name
// `Ident::new` refuses). Caught at the C ABI and turned into a Rust panic with
// the same message; never crosses into the compiler as a C++ exception.
class Abort {
 public:
  explicit Abort(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Throws Abort with `message`.
[[noreturn]] void abort_expansion(std::string message);

// An opaque source location: an index into the boundary's table of input
// tokens. Id 0 is the derive's call site. An id with kLocationOnly set is
// the call site shown where the input token of the remaining bits is: errors
// about the token point there, while its names resolve as at the call site
// (`Span::located_at` on the other side). Generated code that is about one
// field bears such a span, so that a missing trait is reported at the field.
struct Span {
  static constexpr std::uint32_t kLocationOnly = std::uint32_t{1} << 31;

  std::uint32_t id = 0;

  static constexpr Span call_site() { return Span{0}; }
  // The call site, located at `location` (itself when that is the call site).
  static constexpr Span call_site_located_at(Span location) {
    return location.id == 0 ? call_site() : Span{location.id | kLocationOnly};
  }
  constexpr bool is_location_only() const { return (id & kLocationOnly) != 0; }
  // The span whose location this one shows: itself, or for a location-only
  // span the input token's.
  constexpr Span location() const { return Span{id & ~kLocationOnly}; }
  friend constexpr bool operator==(Span a, Span b) { return a.id == b.id; }
  friend constexpr bool operator!=(Span a, Span b) { return a.id != b.id; }
};

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Joint, Alone };

// "Parenthesis", "Brace", "Bracket", "None".
std::string_view debug_name(Delimiter delimiter);
// "Joint", "Alone".
std::string_view debug_name(Spacing spacing);

// Failure of text parsing. It has no content; its debug text is "LexError".
struct LexError {};

class TokenTree;
class Group;
class Ident;
class Punct;
class Literal;

// Where the lexer found a token, for tools that report spans as locations.
struct SourcePosition {
  std::uint32_t line = 1;    // 1-based
  std::uint32_t column = 1;  // 1-based, in characters (code points)
};

class TokenStream {
 public:
  TokenStream() = default;
  TokenStream(const TokenStream& other);
  TokenStream(TokenStream&& other) noexcept;
  TokenStream& operator=(const TokenStream& other);
  TokenStream& operator=(TokenStream&& other) noexcept;
  ~TokenStream();

  // Tokens of `text`, each with the call-site span, or LexError when the text
  // does not lex or its delimiters do not balance.
  static Expected<TokenStream, LexError> from_str(std::string_view text);
  // As from_str, with every token tree (groups included) bearing `span`.
  static Expected<TokenStream, LexError> from_str_at(std::string_view text, Span span);

  // As from_str, but gives each token tree (groups included, in pre-order)
  // a fresh span id, counting up from `first_span_id`, and records its
  // position at `positions[id - first_span_id]`.
  static Expected<TokenStream, LexError> from_str_with_positions(
      std::string_view text, std::uint32_t first_span_id, std::vector<SourcePosition>& positions);

  bool is_empty() const { return size() == 0; }
  std::size_t size() const;
  const TokenTree& operator[](std::size_t index) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;

  void push(TokenTree tree);
  void extend(const TokenStream& other);
  // As extend, but moves the trees out of a stream no other handle shares;
  // `other` is left empty.
  void extend(TokenStream&& other);
  void extend(std::vector<TokenTree> trees);
  // The trees of this stream, unshared (copied first if another handle
  // shares them), for a caller that appends many at once; valid until the
  // stream is next changed. Growing it to the exact size at every call
  // would copy the stream each time: leave its growth to push_back, or make
  // room with reserve_geometrically.
  std::vector<TokenTree>& trees_to_append();
  // Appends the tokens of `text`, as from_str_at reads them (every tree
  // bearing `span`), without a stream of their own in between; on LexError
  // the stream is unchanged.
  Expected<void, LexError> extend_from_str(std::string_view text, Span span = Span::call_site());

  // The source text as the compiler renders a stream: tokens separated by
  // single blanks, a Joint punctuation glued to the punctuation after it, a
  // lifetime's quote glued to its name.
  std::string to_string() const;
  // `TokenStream [tree, tree, ...]` with the debug form of each tree.
  std::string debug() const;

 private:
  struct Node;
  void make_unique();
  void release() noexcept;
  Node* node_ = nullptr;  // null is the empty stream
};

class Group {
 public:
  // Call-site span.
  Group(Delimiter delimiter, TokenStream stream)
      : delimiter_(delimiter), stream_(std::move(stream)) {}

  Delimiter delimiter() const { return delimiter_; }
  // The contents, as a new handle (cheap: shared).
  const TokenStream& stream() const { return stream_; }
  // The span of the whole group; the opening and closing delimiters share it.
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  std::string to_string() const;
  // `Group { delimiter: Parenthesis, stream: TokenStream [...] }`
  std::string debug() const;

 private:
  friend class TokenStream;  // detaches nested streams when releasing
  Delimiter delimiter_;
  TokenStream stream_;
  Span span_ = Span::call_site();
};

class Ident {
 public:
  // Any identifier or keyword, `_`, or a raw identifier `r#name`; other text
  // aborts the expansion with "`{}` is not a valid identifier".
  Ident(std::string_view text, Span span);
  // A token the compiler delivered, taken as it is (`$crate` included).
  static Ident from_host(std::string text, Span span);

  // The name; a raw identifier keeps its `r#` prefix.
  const std::string& text() const { return text_; }
  bool is_raw() const;
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  const std::string& to_string() const { return text_; }
  // `Ident { ident: "foo" }`
  std::string debug() const;

 private:
  struct Unchecked {};
  Ident(Unchecked, std::string text, Span span) : text_(std::move(text)), span_(span) {}
  std::string text_;
  Span span_;
};

class Punct {
 public:
  // Call-site span. `ch` must be one of the language's punctuation
  // characters (`=<>!~+-*/%^&|@.,;:#$?'`); any other aborts the expansion
  // with "unsupported character `{}`".
  Punct(char ch, Spacing spacing);

  char ch() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  std::string to_string() const { return std::string(1, ch_); }
  // `Punct { ch: '!', spacing: Alone }`
  std::string debug() const;

 private:
  char ch_;
  Spacing spacing_;
  Span span_ = Span::call_site();
};

class Literal {
 public:
  // A quoted string whose escapes the Rust lexer reads back as `value`.
  static Literal string(std::string_view value);
  static Literal u32_suffixed(std::uint32_t n);    // `5u32`
  static Literal usize_unsuffixed(std::size_t n);  // `5`
  static Literal i64_unsuffixed(std::int64_t n);   // `-5`
  // The literal exactly as written; the lexer is the only other caller, and
  // it has validated the text.
  static Literal from_source(std::string text, Span span);

  // The literal as written, quotes, prefixes and suffix included.
  const std::string& text() const { return text_; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  const std::string& to_string() const { return text_; }
  // `Literal { kind: Integer, symbol: "5", suffix: None }`, with the kinds
  // and the symbol/suffix split of the compiler's own debug form.
  std::string debug() const;

 private:
  Literal(std::string text, Span span) : text_(std::move(text)), span_(span) {}
  std::string text_;
  Span span_;
};

class TokenTree {
 public:
  enum class Kind : std::uint8_t { Group, Ident, Punct, Literal };

  TokenTree(Group group);
  TokenTree(Ident ident);
  TokenTree(Punct punct);
  TokenTree(Literal literal);
  TokenTree(const TokenTree& other);
  TokenTree(TokenTree&& other) noexcept;
  TokenTree& operator=(const TokenTree& other);
  TokenTree& operator=(TokenTree&& other) noexcept;
  ~TokenTree();

  Kind kind() const { return kind_; }

  // The case, or null when the tree is another case.
  const Group* as_group() const { return kind_ == Kind::Group ? &group_ : nullptr; }
  const Ident* as_ident() const { return kind_ == Kind::Ident ? &ident_ : nullptr; }
  const Punct* as_punct() const { return kind_ == Kind::Punct ? &punct_ : nullptr; }
  const Literal* as_literal() const { return kind_ == Kind::Literal ? &literal_ : nullptr; }
  Group* as_group() { return kind_ == Kind::Group ? &group_ : nullptr; }

  // Shorthands the parsers use all the time.
  bool is_punct(char ch) const { return kind_ == Kind::Punct && punct_.ch() == ch; }
  bool is_ident(std::string_view text) const {
    return kind_ == Kind::Ident && ident_.text() == text;
  }
  bool is_group(Delimiter delimiter) const {
    return kind_ == Kind::Group && group_.delimiter() == delimiter;
  }

  // For a group, the span of the whole group.
  Span span() const;
  void set_span(Span span);

  std::string to_string() const;
  std::string debug() const;

 private:
  friend class TokenStream;
  void destroy() noexcept;

  Kind kind_;
  union {
    Group group_;
    Ident ident_;
    Punct punct_;
    Literal literal_;
  };
};

// Trees move and die in every vector of them: inline, so that the vectors'
// loops need no call a tree.
inline TokenTree::TokenTree(TokenTree&& other) noexcept : kind_(other.kind_) {
  switch (kind_) {
    case Kind::Group:
      new (&group_) Group(std::move(other.group_));
      break;
    case Kind::Ident:
      new (&ident_) Ident(std::move(other.ident_));
      break;
    case Kind::Punct:
      new (&punct_) Punct(other.punct_);
      break;
    case Kind::Literal:
      new (&literal_) Literal(std::move(other.literal_));
      break;
  }
}

inline TokenTree::~TokenTree() { destroy(); }

inline void TokenTree::destroy() noexcept {
  switch (kind_) {
    case Kind::Group:
      group_.~Group();
      break;
    case Kind::Ident:
      ident_.~Ident();
      break;
    case Kind::Punct:
      break;
    case Kind::Literal:
      literal_.~Literal();
      break;
  }
}

// Makes room for `size` trees in `trees`, at least doubling the room when it
// grows, as push_back does, so that a vector appended to again and again
// stays linear.
void reserve_geometrically(std::vector<TokenTree>& trees, std::size_t size);

// The text form of the sibling trees [first, last), as TokenStream::to_string
// prints them.
std::string to_string(const TokenTree* first, const TokenTree* last);

// Whether the Joint punctuation `joint`, printed right before `next`, lexes
// back as itself and `next`: `::`, `->`, `'a`, but not `//` or `/*`, which
// open a comment.
bool glues(char joint, const TokenTree& next);

}  // namespace host

// The token model: shared, copy-on-write streams, the tagged token tree, and
// the text and debug forms. The walks over nested groups are host::walk_trees
// and the release's work list, so nesting depth never turns into recursion
// depth.
#include "host/token.h"

#include "host/lexer.h"
#include "host/messages.h"
#include "host/operators.h"
#include "host/tree_walk.h"
#include "host/unicode.h"

#include <iterator>
#include <new>
#include <utility>

namespace host {

void abort_expansion(std::string message) { throw Abort(std::move(message)); }

namespace {

struct DelimiterInfo {
  char open;  // 0 for None: printed as its bare content
  char close;
  std::string_view name;
};

// Indexed by Delimiter.
constexpr DelimiterInfo kDelimiters[] = {
    {'(', ')', "Parenthesis"},
    {'{', '}', "Brace"},
    {'[', ']', "Bracket"},
    {0, 0, "None"},
};

const DelimiterInfo& info(Delimiter delimiter) {
  return kDelimiters[static_cast<std::size_t>(delimiter)];
}

// Appends one ASCII control byte the way Rust's debug escaping writes it.
void append_control_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\0':
      out += "\\0";
      break;
    default:
      unicode::append_hex_escape(out, byte);
  }
}

// Rust source must be UTF-8: an ill-formed sequence becomes U+FFFD.
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// `text` in double quotes, escaped as Rust's debug form of a string escapes
// it, so that the Rust lexer reads the result back as `text`.
std::string quote_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '"' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
      } else if (byte < 0x20 || byte == 0x7F) {
        append_control_escape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const unicode::Decoded decoded = unicode::decode_utf8(text, i);
    if (decoded.length != 0) {
      out.append(text, i, decoded.length);
      i += decoded.length;
    } else {
      out += kReplacementChar;
      i += decoded.ill_formed_length;
    }
  }
  out += '"';
  return out;
}

std::string unsigned_digits(std::uint64_t n) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  std::string out;
  out.reserve(static_cast<std::size_t>(count) + 4);
  while (count > 0) out += digits[--count];
  return out;
}

}  // namespace

std::string_view debug_name(Delimiter delimiter) { return info(delimiter).name; }

std::string_view debug_name(Spacing spacing) {
  return spacing == Spacing::Joint ? "Joint" : "Alone";
}

bool glues(char joint, const TokenTree& next) {
  if (joint == '\'') return next.kind() == TokenTree::Kind::Ident;  // 'a
  const Punct* punct = next.as_punct();
  if (punct == nullptr) return false;
  // `//` and `/*` would open a comment.
  return !(joint == '/' && (punct->ch() == '/' || punct->ch() == '*'));
}

// ---------------------------------------------------------------------------
// TokenStream storage

struct TokenStream::Node {
  std::size_t refs = 1;           // not atomic: one invocation runs on one thread
  Node* next_released = nullptr;  // work list link while releasing
  std::vector<TokenTree> trees;
};

TokenStream::TokenStream(const TokenStream& other) : node_(other.node_) {
  if (node_ != nullptr) ++node_->refs;
}

TokenStream::TokenStream(TokenStream&& other) noexcept : node_(other.node_) {
  other.node_ = nullptr;
}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  Node* shared = other.node_;  // read first: `s = s` releases other.node_
  if (shared != nullptr) ++shared->refs;
  release();
  node_ = shared;
  return *this;
}

TokenStream& TokenStream::operator=(TokenStream&& other) noexcept {
  if (this != &other) {
    release();
    node_ = other.node_;
    other.node_ = nullptr;
  }
  return *this;
}

TokenStream::~TokenStream() { release(); }

// Drops this handle. A node whose last handle goes is freed only after the
// streams of its groups are detached and queued, so freeing a deeply nested
// stream is a loop, not a chain of destructors. The queue is linked through
// the nodes themselves and never allocates.
void TokenStream::release() noexcept {
  Node* node = node_;
  node_ = nullptr;
  if (node == nullptr || --node->refs != 0) return;
  Node* pending = node;
  while (pending != nullptr) {
    Node* current = pending;
    pending = current->next_released;
    for (TokenTree& tree : current->trees) {
      if (tree.kind_ != TokenTree::Kind::Group) continue;
      Node* child = tree.group_.stream_.node_;
      tree.group_.stream_.node_ = nullptr;
      if (child != nullptr && --child->refs == 0) {
        child->next_released = pending;
        pending = child;
      }
    }
    delete current;
  }
}

void TokenStream::make_unique() {
  if (node_ == nullptr) {
    node_ = new Node;
  } else if (node_->refs > 1) {
    Node* copy = new Node;
    try {
      copy->trees = node_->trees;  // shallow: nested streams are shared
    } catch (...) {
      delete copy;
      throw;
    }
    --node_->refs;
    node_ = copy;
  }
}

std::size_t TokenStream::size() const { return node_ == nullptr ? 0 : node_->trees.size(); }

const TokenTree& TokenStream::operator[](std::size_t index) const {
  if (index >= size()) abort_expansion(message(Message::IndexOutOfRange));
  return node_->trees[index];
}

const TokenTree* TokenStream::begin() const {
  return node_ == nullptr ? nullptr : node_->trees.data();
}

const TokenTree* TokenStream::end() const {
  return node_ == nullptr ? nullptr : node_->trees.data() + node_->trees.size();
}

void TokenStream::push(TokenTree tree) {
  make_unique();
  std::vector<TokenTree>& trees = node_->trees;
  // Streams built a tree at a time mostly hold a few trees: start with room
  // for them rather than growing through 1 and 2.
  if (trees.capacity() == 0) trees.reserve(4);
  trees.push_back(std::move(tree));
}

std::vector<TokenTree>& TokenStream::trees_to_append() {
  make_unique();
  return node_->trees;
}

void reserve_geometrically(std::vector<TokenTree>& trees, std::size_t size) {
  if (size <= trees.capacity()) return;
  const std::size_t doubled = 2 * trees.capacity();
  trees.reserve(size > doubled ? size : doubled);
}

void TokenStream::extend(const TokenStream& other) {
  if (other.is_empty()) return;
  if (node_ == nullptr) {
    *this = other;  // share instead of copying
    return;
  }
  const TokenStream source = other;  // keeps `s.extend(s)` reading the old node
  make_unique();
  node_->trees.insert(node_->trees.end(), source.begin(), source.end());
}

void TokenStream::extend(TokenStream&& other) {
  if (this == &other || (other.node_ != nullptr && other.node_->refs > 1)) {
    extend(static_cast<const TokenStream&>(other));  // shared: copied, as by the other overload
    if (this != &other) other.release();
    return;
  }
  if (other.is_empty()) return;
  if (node_ == nullptr) {
    std::swap(node_, other.node_);
    return;
  }
  make_unique();
  std::vector<TokenTree>& trees = other.node_->trees;
  node_->trees.insert(node_->trees.end(), std::make_move_iterator(trees.begin()),
                      std::make_move_iterator(trees.end()));
  other.release();
}

void TokenStream::extend(std::vector<TokenTree> trees) {
  if (trees.empty()) return;
  if (node_ == nullptr) {
    node_ = new Node;
    node_->trees = std::move(trees);
    return;
  }
  make_unique();
  // Grown as insert grows a vector, geometrically, so that a stream extended
  // again and again stays linear.
  node_->trees.insert(node_->trees.end(), std::make_move_iterator(trees.begin()),
                      std::make_move_iterator(trees.end()));
}

Expected<void, LexError> TokenStream::extend_from_str(std::string_view text, Span span) {
  if (node_ != nullptr && node_->refs == 1) {
    if (!lexer::append_tokens(text, span, node_->trees)) return LexError{};
    return {};
  }
  // Empty or shared: lexed apart, so that a failure leaves the stream as it
  // is, not even copied.
  std::vector<TokenTree> trees;
  if (!lexer::append_tokens(text, span, trees)) return LexError{};
  extend(std::move(trees));
  return {};
}

Expected<TokenStream, LexError> TokenStream::from_str(std::string_view text) {
  return lexer::lex(text, Span::call_site());
}

Expected<TokenStream, LexError> TokenStream::from_str_at(std::string_view text, Span span) {
  return lexer::lex(text, span);
}

Expected<TokenStream, LexError> TokenStream::from_str_with_positions(
    std::string_view text, std::uint32_t first_span_id, std::vector<SourcePosition>& positions) {
  return lexer::lex_with_positions(text, first_span_id, positions);
}

// ---------------------------------------------------------------------------
// Text form

namespace {

// Writes trees as the compiler prints them, keeping the output lexable into
// the same tokens: a blank between tokens except where a Joint punctuation
// glues to what follows.
class Printer {
 public:
  explicit Printer(std::size_t size_hint) { out_.reserve(size_hint); }

  void print(const TokenTree* first, const TokenTree* last) { walk_trees(first, last, *this); }

  void leaf(const TokenTree& tree) {
    separate(tree);
    if (const Punct* punct = tree.as_punct()) {
      out_ += punct->ch();
      joint_ = punct->spacing() == Spacing::Joint ? punct->ch() : 0;
    } else {
      out_ += tree.kind() == TokenTree::Kind::Ident ? tree.as_ident()->text()
                                                    : tree.as_literal()->text();
      joint_ = 0;
    }
    last_ = Last::Token;
  }

  bool enter(const TokenTree&, const Group& group) {
    const DelimiterInfo& delimiter = info(group.delimiter());
    if (delimiter.open != 0) open(delimiter.open);
    return true;
  }

  void leave(const Group& group) {
    const DelimiterInfo& delimiter = info(group.delimiter());
    if (delimiter.close != 0) close(delimiter.close);
  }

  std::string take() { return std::move(out_); }

 private:
  enum class Last : std::uint8_t { Nothing, Open, Token };

  void separate(const TokenTree& next) {
    if (last_ != Last::Nothing && !(joint_ != 0 && glues(joint_, next))) out_ += ' ';
  }

  void open(char ch) {
    if (last_ != Last::Nothing) out_ += ' ';
    out_ += ch;
    last_ = Last::Open;
    joint_ = 0;
  }

  void close(char ch) {
    if (last_ != Last::Open) out_ += ' ';  // `()` when empty, `( a )` otherwise
    out_ += ch;
    last_ = Last::Token;
    joint_ = 0;
  }

  std::string out_;
  Last last_ = Last::Nothing;
  char joint_ = 0;  // the previous token's character when it is a Joint punct
};

std::string print_trees(const TokenTree* first, const TokenTree* last) {
  Printer printer(static_cast<std::size_t>(last - first) * 4);
  printer.print(first, last);
  return printer.take();
}

// Debug forms of trees joined by ", ", a group's trees inside its own.
class DebugWriter {
 public:
  void leaf(const TokenTree& tree) {
    separate();
    switch (tree.kind()) {
      case TokenTree::Kind::Ident:
        out_ += tree.as_ident()->debug();
        break;
      case TokenTree::Kind::Punct:
        out_ += tree.as_punct()->debug();
        break;
      case TokenTree::Kind::Literal:
        out_ += tree.as_literal()->debug();
        break;
      case TokenTree::Kind::Group:
        break;  // entered instead
    }
  }

  bool enter(const TokenTree&, const Group& group) {
    separate();
    out_ += "Group { delimiter: ";
    out_ += debug_name(group.delimiter());
    out_ += ", stream: TokenStream [";
    started_ = false;
    return true;
  }

  void leave(const Group&) {
    out_ += "] }";
    started_ = true;
  }

  std::string take() { return std::move(out_); }

 private:
  void separate() {
    if (started_) out_ += ", ";
    started_ = true;
  }

  std::string out_;
  bool started_ = false;  // a tree was written among the current siblings
};

std::string debug_trees(const TokenTree* first, const TokenTree* last) {
  DebugWriter writer;
  walk_trees(first, last, writer);
  return writer.take();
}

}  // namespace

std::string to_string(const TokenTree* first, const TokenTree* last) {
  return print_trees(first, last);
}

std::string TokenStream::to_string() const { return print_trees(begin(), end()); }

std::string TokenStream::debug() const {
  return "TokenStream [" + debug_trees(begin(), end()) + "]";
}

std::string Group::to_string() const {
  const TokenTree tree(*this);
  return print_trees(&tree, &tree + 1);
}

std::string Group::debug() const {
  const TokenTree tree(*this);
  return debug_trees(&tree, &tree + 1);
}

// ---------------------------------------------------------------------------
// Leaves

Ident::Ident(std::string_view text, Span span) : text_(text), span_(span) {
  if (!is_valid_ident(text)) {
    abort_expansion(message(Message::InvalidIdent, {text}));
  }
}

Ident Ident::from_host(std::string text, Span span) {
  return Ident(Unchecked{}, std::move(text), span);
}

bool Ident::is_raw() const { return text_.size() > 2 && text_[0] == 'r' && text_[1] == '#'; }

std::string Ident::debug() const { return "Ident { ident: \"" + text_ + "\" }"; }

Punct::Punct(char ch, Spacing spacing) : ch_(ch), spacing_(spacing) {
  if (is_punct_char(ch)) return;
  const unsigned char byte = static_cast<unsigned char>(ch);
  std::string shown;
  if (byte >= 0x20 && byte < 0x7F) {
    shown = std::string(1, ch);
  } else if (byte < 0x80) {
    append_control_escape(shown, byte);
  } else {
    unicode::append_hex_escape(shown, byte);
  }
  abort_expansion(message(Message::UnsupportedCharacter, {shown}));
}

std::string Punct::debug() const {
  std::string out = "Punct { ch: '";
  if (ch_ == '\'') {
    out += "\\'";
  } else {
    out += ch_;
  }
  out += "', spacing: ";
  out += debug_name(spacing_);
  out += " }";
  return out;
}

Literal Literal::string(std::string_view value) {
  return Literal(quote_string(value), Span::call_site());
}

Literal Literal::u32_suffixed(std::uint32_t n) {
  return Literal(unsigned_digits(n) + "u32", Span::call_site());
}

Literal Literal::usize_unsuffixed(std::size_t n) {
  return Literal(unsigned_digits(n), Span::call_site());
}

Literal Literal::i64_unsuffixed(std::int64_t n) {
  if (n >= 0) return Literal(unsigned_digits(static_cast<std::uint64_t>(n)), Span::call_site());
  // Negate in unsigned arithmetic: -INT64_MIN does not fit an int64_t.
  const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(n);
  return Literal("-" + unsigned_digits(magnitude), Span::call_site());
}

Literal Literal::from_source(std::string text, Span span) { return Literal(std::move(text), span); }

// The compiler's debug form, its kind and symbol/suffix split read by the
// literal scanner:
//   Literal { kind: Integer, symbol: "5", suffix: None }
//   Literal { kind: StrRaw(1), symbol: "a\"b", suffix: Some("x") }
std::string Literal::debug() const {
  std::string_view text = text_;
  // A negative number (`Literal::i64_unsuffixed(-5)`) keeps its minus sign
  // in the symbol.
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::optional<lexer::LiteralToken> token = lexer::scan_literal(text, sign);

  std::string out = "Literal { kind: ";
  if (!token || token->end != text.size() ||
      (sign == 1 && token->kind != lexer::LiteralKind::Integer &&
       token->kind != lexer::LiteralKind::Float)) {
    // Not one literal: the compiler shows such a token whole, as an error.
    out += "ErrWithGuar, symbol: ";
    out += unicode::debug_str(text);
    out += ", suffix: None }";
    return out;
  }
  out += lexer::debug_name(token->kind);
  switch (token->kind) {
    case lexer::LiteralKind::StrRaw:
    case lexer::LiteralKind::ByteStrRaw:
    case lexer::LiteralKind::CStrRaw:
      out += '(';
      out += std::to_string(token->hashes);
      out += ')';
      break;
    default:
      break;
  }
  const std::size_t symbol_begin = sign == 1 ? 0 : token->symbol_begin;
  out += ", symbol: ";
  out += unicode::debug_str(text.substr(symbol_begin, token->symbol_end - symbol_begin));
  out += ", suffix: ";
  if (token->suffix_begin == token->end) {
    out += "None";
  } else {
    out += "Some(";
    out += unicode::debug_str(text.substr(token->suffix_begin, token->end - token->suffix_begin));
    out += ')';
  }
  out += " }";
  return out;
}

// ---------------------------------------------------------------------------
// TokenTree: a hand-rolled tagged union

TokenTree::TokenTree(Group group) : kind_(Kind::Group), group_(std::move(group)) {}
TokenTree::TokenTree(Ident ident) : kind_(Kind::Ident), ident_(std::move(ident)) {}
TokenTree::TokenTree(Punct punct) : kind_(Kind::Punct), punct_(punct) {}
TokenTree::TokenTree(Literal literal) : kind_(Kind::Literal), literal_(std::move(literal)) {}

TokenTree::TokenTree(const TokenTree& other) : kind_(other.kind_) {
  switch (kind_) {
    case Kind::Group:
      new (&group_) Group(other.group_);
      break;
    case Kind::Ident:
      new (&ident_) Ident(other.ident_);
      break;
    case Kind::Punct:
      new (&punct_) Punct(other.punct_);
      break;
    case Kind::Literal:
      new (&literal_) Literal(other.literal_);
      break;
  }
}

TokenTree& TokenTree::operator=(const TokenTree& other) {
  if (this != &other) *this = TokenTree(other);  // copy first: `other` may live inside us
  return *this;
}

TokenTree& TokenTree::operator=(TokenTree&& other) noexcept {
  if (this != &other) {
    TokenTree taken(std::move(other));  // before destroy(): `other` may live inside us
    destroy();
    new (this) TokenTree(std::move(taken));
  }
  return *this;
}

Span TokenTree::span() const {
  switch (kind_) {
    case Kind::Group:
      return group_.span();
    case Kind::Ident:
      return ident_.span();
    case Kind::Punct:
      return punct_.span();
    case Kind::Literal:
      break;
  }
  return literal_.span();
}

void TokenTree::set_span(Span span) {
  switch (kind_) {
    case Kind::Group:
      group_.set_span(span);
      break;
    case Kind::Ident:
      ident_.set_span(span);
      break;
    case Kind::Punct:
      punct_.set_span(span);
      break;
    case Kind::Literal:
      literal_.set_span(span);
      break;
  }
}

std::string TokenTree::to_string() const { return print_trees(this, this + 1); }

std::string TokenTree::debug() const { return debug_trees(this, this + 1); }

}  // namespace host

#include "bridge/wire.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "host/messages.h"
#include "host/operators.h"
#include "host/tree_walk.h"
#include "host/unicode.h"

namespace bridge::wire {

using host::Delimiter;
using host::Expected;
using host::Group;
using host::Ident;
using host::is_punct_char;
using host::Literal;
using host::Message;
using host::Punct;
using host::Spacing;
using host::Span;
using host::TokenStream;
using host::TokenTree;
using host::unicode::is_ascii_digit;

namespace {

// Reads the buffer front to back; every read checks what is left first.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t len) : data_(data), len_(len) {}

  bool u8(std::uint8_t& out) {
    if (len_ - pos_ < 1) return false;
    out = data_[pos_++];
    return true;
  }

  bool u32(std::uint32_t& out) {
    if (len_ - pos_ < 4) return false;
    out = std::uint32_t{data_[pos_]} | std::uint32_t{data_[pos_ + 1]} << 8 |
          std::uint32_t{data_[pos_ + 2]} << 16 | std::uint32_t{data_[pos_ + 3]} << 24;
    pos_ += 4;
    return true;
  }

  // `len:u32` then that many bytes.
  bool text(std::string& out) {
    std::uint32_t n = 0;
    if (!u32(n) || len_ - pos_ < n) return false;
    out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

  std::size_t offset() const { return pos_; }
  bool at_end() const { return pos_ == len_; }

 private:
  const std::uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
};

// The shape of a name the compiler hands over: `$crate`, or an optional `r#`
// and a name whose ASCII characters are letters, digits or `_` (not leading
// with a digit). Non-ASCII characters were judged by the compiler already.
bool is_ident_shaped(std::string_view text) {
  if (text == "$crate") return true;
  if (text.substr(0, 2) == "r#") text.remove_prefix(2);
  if (text.empty() || is_ascii_digit(text[0])) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && !host::unicode::is_ascii_ident_continue(c)) {
      return false;
    }
  }
  return true;
}

// How a literal may begin: a digit, a quote, a string prefix (`b`, `r`, `c`,
// `br`, `cr`) before a quote or `#`, or a minus before a digit.
bool is_literal_shaped(std::string_view text) {
  if (text.empty()) return false;
  const char first = text[0];
  if (is_ascii_digit(first) || first == '"' || first == '\'') return true;
  if (first == '-') return text.size() > 1 && is_ascii_digit(text[1]);
  std::string_view rest = text;
  if (rest[0] == 'b' || rest[0] == 'c') rest.remove_prefix(1);
  if (!rest.empty() && rest[0] == 'r') rest.remove_prefix(1);
  return rest.size() < text.size() && !rest.empty() &&
         (rest[0] == '"' || rest[0] == '\'' || rest[0] == '#');
}

// A stream being filled: the root, or an open group.
struct Frame {
  TokenStream stream;
  std::uint32_t remaining;
  Delimiter delimiter;
  Span span;
};

}  // namespace

namespace {

// A host enum's value and its byte, as a row of wire.def pairs them.
template <class Enum>
struct CodeRow {
  Enum value;
  std::uint8_t code;
};

constexpr CodeRow<Delimiter> kDelimiterCodes[] = {
#define KESTRUM_WIRE_DELIMITER(Name, value) {Delimiter::Name, value},
#include "bridge/wire.def"
};

constexpr CodeRow<Spacing> kSpacingCodes[] = {
#define KESTRUM_WIRE_SPACING(Name, value) {Spacing::Name, value},
#include "bridge/wire.def"
};

template <class Enum, std::size_t N>
std::uint8_t code_in(const CodeRow<Enum> (&rows)[N], Enum value) {
  for (const CodeRow<Enum>& row : rows) {
    if (row.value == value) return row.code;
  }
  return 0;  // not reached: every value has its row (tested)
}

template <class Enum, std::size_t N>
std::optional<Enum> value_in(const CodeRow<Enum> (&rows)[N], std::uint8_t code) {
  for (const CodeRow<Enum>& row : rows) {
    if (row.code == code) return row.value;
  }
  return std::nullopt;
}

}  // namespace

std::uint8_t code_of(Delimiter delimiter) { return code_in(kDelimiterCodes, delimiter); }
std::uint8_t code_of(Spacing spacing) { return code_in(kSpacingCodes, spacing); }
std::optional<Delimiter> delimiter_of(std::uint8_t code) { return value_in(kDelimiterCodes, code); }
std::optional<Spacing> spacing_of(std::uint8_t code) { return value_in(kSpacingCodes, code); }

void put_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void put_u32(std::vector<std::uint8_t>& out, std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    host::abort_expansion(host::message(Message::StreamTooLarge));
  }
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
  put_u32(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void put_head(std::vector<std::uint8_t>& out, Tag tag, Span span) {
  put_u8(out, static_cast<std::uint8_t>(tag));
  put_u32(out, span.id);
}

void put_leaf(std::vector<std::uint8_t>& out, const TokenTree& tree) {
  if (const Ident* ident = tree.as_ident()) {
    put_head(out, Tag::Ident, ident->span());
    put_text(out, ident->text());
  } else if (const Punct* punct = tree.as_punct()) {
    put_head(out, Tag::Punct, punct->span());
    put_u8(out, static_cast<std::uint8_t>(punct->ch()));
    put_u8(out, code_of(punct->spacing()));
  } else if (const Literal* literal = tree.as_literal()) {
    put_head(out, Tag::Literal, literal->span());
    put_text(out, literal->text());
  }
}

namespace {

// Reads one buffer into a stream: one function per tag, the open groups on
// an explicit stack.
class Decoder {
 public:
  Decoder(const std::uint8_t* data, std::size_t len) : reader_(data, len) {}

  Expected<TokenStream, DecodeError> run() && {
    std::uint32_t root_count = 0;
    if (!reader_.u32(root_count)) return refuse(Message::TruncatedStreamCount);
    open_.push_back(Frame{TokenStream(), root_count, Delimiter::None, Span::call_site()});
    for (;;) {
      if (open_.back().remaining != 0) {
        KESTRUM_TRY(read_tree());
      } else if (open_.size() > 1) {
        close_group();
      } else {
        break;
      }
    }
    if (!reader_.at_end()) return refuse(Message::TrailingBytes);
    if (max_span_ > trees_) return refuse(Message::SpanNamesNoToken);
    return std::move(open_.back().stream);
  }

 private:
  // Reading on, or why the buffer is refused.
  using ReadResult = Expected<void, DecodeError>;

  DecodeError refuse(Message message) const {
    return DecodeError{std::string(host::text_of(message)), reader_.offset()};
  }

  ReadResult read_tree() {
    --open_.back().remaining;
    ++trees_;
    std::uint8_t tag = 0;
    std::uint32_t span_id = 0;
    if (!reader_.u8(tag) || !reader_.u32(span_id)) return refuse(Message::TruncatedToken);
    if (Span{span_id}.is_location_only()) return refuse(Message::LocationOnlyInput);
    if (span_id > max_span_) max_span_ = span_id;
    const Span span{span_id};
    switch (static_cast<Tag>(tag)) {
      case Tag::Group:
        return open_group(span);
      case Tag::Ident:
        return read_ident(span);
      case Tag::Punct:
        return read_punct(span);
      case Tag::Literal:
        return read_literal(span);
      default:
        return refuse(Message::UnknownTag);
    }
  }

  ReadResult open_group(Span span) {
    std::uint8_t code = 0;
    std::uint32_t count = 0;
    if (!reader_.u8(code) || !reader_.u32(count)) return refuse(Message::TruncatedGroup);
    const std::optional<Delimiter> delimiter = delimiter_of(code);
    if (!delimiter) return refuse(Message::UnknownDelimiter);
    open_.push_back(Frame{TokenStream(), count, *delimiter, span});
    return {};
  }

  void close_group() {
    Frame done = std::move(open_.back());
    open_.pop_back();
    Group group(done.delimiter, std::move(done.stream));
    group.set_span(done.span);
    open_.back().stream.push(TokenTree(std::move(group)));
  }

  // The text of a name or literal into text_ (whatever it held before):
  // UTF-8, and of the shape `shaped` accepts.
  ReadResult read_text(bool (*shaped)(std::string_view), Message truncated, Message malformed) {
    if (!reader_.text(text_)) return refuse(truncated);
    if (!host::unicode::is_valid_utf8(text_) || !shaped(text_)) return refuse(malformed);
    return {};
  }

  ReadResult read_ident(Span span) {
    KESTRUM_TRY(read_text(is_ident_shaped, Message::TruncatedIdent, Message::MalformedIdent));
    open_.back().stream.push(TokenTree(Ident::from_host(std::move(text_), span)));
    return {};
  }

  ReadResult read_punct(Span span) {
    std::uint8_t ch = 0;
    std::uint8_t code = 0;
    if (!reader_.u8(ch) || !reader_.u8(code)) return refuse(Message::TruncatedPunct);
    if (!is_punct_char(static_cast<char>(ch))) return refuse(Message::UnknownPunct);
    const std::optional<Spacing> spacing = spacing_of(code);
    if (!spacing) return refuse(Message::UnknownSpacing);
    Punct punct(static_cast<char>(ch), *spacing);
    punct.set_span(span);
    open_.back().stream.push(TokenTree(punct));
    return {};
  }

  ReadResult read_literal(Span span) {
    KESTRUM_TRY(read_text(is_literal_shaped, Message::TruncatedLiteral, Message::MalformedLiteral));
    open_.back().stream.push(TokenTree(Literal::from_source(std::move(text_), span)));
    return {};
  }

  Reader reader_;
  std::vector<Frame> open_;
  std::uint64_t trees_ = 0;
  std::uint32_t max_span_ = 0;
  std::string text_;  // reused for each name and literal
};

}  // namespace

Expected<TokenStream, DecodeError> decode(const std::uint8_t* data, std::size_t len) {
  if (data == nullptr && len != 0) {
    return DecodeError{std::string(host::text_of(Message::NullBuffer)), 0};
  }
  return Decoder(data, len).run();
}

}  // namespace bridge::wire

// ---------------------------------------------------------------------------
// The output, with text runs

namespace bridge::wire {
namespace {

// What the second pass needs of each tree, in pre-order: whether it may go
// into a text run, and how many trees its subtree holds (itself included).
struct TreeInfo {
  bool plain;
  std::uint32_t size;
};

bool is_joint_punct(const TokenTree& tree) {
  const Punct* punct = tree.as_punct();
  return punct != nullptr && punct->spacing() == Spacing::Joint;
}

// A leaf that text gives back unchanged: made here (call-site span), and
// neither a lone `'` nor a negative number, which text splits in two.
bool is_plain_leaf(const TokenTree& tree) {
  if (tree.span() != Span::call_site()) return false;
  if (const Punct* punct = tree.as_punct()) {
    return !(punct->ch() == '\'' && punct->spacing() == Spacing::Alone);
  }
  if (const Literal* literal = tree.as_literal()) {
    return !literal->text().empty() && literal->text()[0] != '-';
  }
  return true;
}

// How many trees, from `at` (pre-order index `index`), form one text run
// among the siblings [first, end); 0 when none can start there. A Joint
// punctuation needs the tree it glues to inside the same run, and a run does
// not start with a punctuation that a Joint one before it glues to.
std::size_t run_length(const TokenTree* first, const TokenTree* at, const TokenTree* end,
                       std::size_t index, const std::vector<TreeInfo>& info) {
  if (at != first && at->kind() == TokenTree::Kind::Punct && is_joint_punct(at[-1])) return 0;
  const TokenTree* p = at;
  while (p != end && info[index].plain) {
    const std::size_t next = index + info[index].size;
    if (is_joint_punct(*p) &&
        (p + 1 == end || !info[next].plain || !host::glues(p->as_punct()->ch(), p[1])))
      break;
    index = next;
    ++p;
  }
  // `- >` of `->` when the `>` could not come along: the `-` stays out too.
  while (p != at && is_joint_punct(p[-1])) --p;
  return static_cast<std::size_t>(p - at);
}

// First pass: TreeInfo of every tree, groups finished after their contents.
class InfoPass {
 public:
  explicit InfoPass(std::vector<TreeInfo>& info) : info_(info) {}

  void leaf(const TokenTree& tree) { info_.push_back({is_plain_leaf(tree), 1}); }

  bool enter(const TokenTree&, const Group& group) {
    info_.push_back({group.span() == Span::call_site() && group.delimiter() != Delimiter::None, 1});
    groups_.push_back(info_.size() - 1);
    return true;
  }

  void leave(const Group& group) {
    const std::size_t index = groups_.back();
    groups_.pop_back();
    const TokenTree* first = group.stream().begin();
    const std::size_t count = group.stream().size();
    TreeInfo& info = info_[index];
    info.plain = info.plain && (count == 0 || run_length(first, first, group.stream().end(),
                                                         index + 1, info_) == count);
    info.size = static_cast<std::uint32_t>(info_.size() - index);
  }

 private:
  std::vector<TreeInfo>& info_;
  std::vector<std::size_t> groups_;  // pre-order indexes of the open groups
};

std::vector<TreeInfo> tree_info(const TokenStream& stream) {
  std::vector<TreeInfo> info;
  InfoPass pass(info);
  host::walk_trees(stream, pass);
  return info;
}

void patch_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Second pass: the entries of every stream, each text run as one.
class EntryPass {
 public:
  EntryPass(const TokenStream& stream, const std::vector<TreeInfo>& info,
            std::vector<std::uint8_t>& out)
      : info_(info), out_(out) {
    put_u32(out_, 0);
    levels_.push_back({stream.begin(), stream.end(), 0, 0});
  }

  void leaf(const TokenTree& tree) {
    if (in_text_run(tree)) return;
    ++index_;
    put_leaf(out_, tree);
  }

  bool enter(const TokenTree& tree, const Group& group) {
    if (in_text_run(tree)) return false;
    ++index_;
    put_head(out_, Tag::Group, group.span());
    put_u8(out_, code_of(group.delimiter()));
    const std::size_t count_at = out_.size();
    put_u32(out_, 0);
    levels_.push_back({group.stream().begin(), group.stream().end(), count_at, 0});
    return true;
  }

  void leave(const Group&) {
    patch_u32(out_, levels_.back().count_at, levels_.back().entries);
    levels_.pop_back();
  }

  // The root's count, once every tree is written.
  void finish() { patch_u32(out_, 0, levels_.back().entries); }

 private:
  // The siblings being written and their entry count.
  struct Level {
    const TokenTree* first;
    const TokenTree* end;
    std::size_t count_at;  // where the entry count goes
    std::uint32_t entries;
  };

  // Whether `tree` goes out in a text run: as the first tree of one, which
  // this writes, or as a later one, already written.
  bool in_text_run(const TokenTree& tree) {
    if (skipped_ > 0) {
      --skipped_;
      index_ += info_[index_].size;
      return true;
    }
    Level& level = levels_.back();
    ++level.entries;
    const std::size_t run = run_length(level.first, &tree, level.end, index_, info_);
    // A single leaf costs the other side the same either way; it stays a token.
    if (run > 1 || (run == 1 && tree.kind() == TokenTree::Kind::Group)) {
      put_head(out_, Tag::Text, Span::call_site());
      put_text(out_, host::to_string(&tree, &tree + run));
      index_ += info_[index_].size;
      skipped_ = run - 1;
      return true;
    }
    return false;
  }

  const std::vector<TreeInfo>& info_;
  std::vector<std::uint8_t>& out_;
  std::vector<Level> levels_;
  std::size_t index_ = 0;    // pre-order index of the tree met next
  std::size_t skipped_ = 0;  // the siblings left in the text run just written
};

}  // namespace

std::vector<std::uint8_t> encode_with_text(const TokenStream& stream) {
  const std::vector<TreeInfo> info = tree_info(stream);
  std::vector<std::uint8_t> out;
  out.reserve(info.size() * 4);
  EntryPass pass(stream, info, out);
  host::walk_trees(stream, pass);
  pass.finish();
  return out;
}

}  // namespace bridge::wire

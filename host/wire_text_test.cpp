// encode_with_text: the output buffer whose call-site runs travel as text.
// Each case rebuilds the stream the way the Rust side does (text entries
// lexed, the rest token by token) and must get back the very same trees,
// spacing and spans.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/token.h"
#include "host/wire.h"
#include "kestrum_derive/lib.h"

namespace host::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Walks an encode_with_text buffer from front to back. The reads have to follow the wire order
// exactly, because `pos_` is the only state and nothing in the buffer is looked at twice.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return bytes_.at(pos_++); }
  // Little-endian: the first byte read is the lowest. The bytes `01 02 00 00` give 1 | 2 << 8 =
  // 513.
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) v |= std::uint32_t{u8()} << shift;
    return v;
  }
  std::string text() {
    const std::uint32_t n = u32();
    std::string out(reinterpret_cast<const char*>(bytes_.data()) + pos_, n);
    pos_ += n;
    return out;
  }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  // Held by reference, so the buffer must outlive the reader.
  const Bytes& bytes_;
  std::size_t pos_ = 0;
};

struct Rebuilt {
  TokenStream stream;
  // Lets a test tell a buffer that really used text from one sent wholly token by token, since
  // both rebuild to the same trees.
  int text_entries = 0;
};

// The stream of an encode_with_text buffer, as the Rust side rebuilds it.
Rebuilt rebuild(const Bytes& bytes) {
  // A group whose children are still being read. `remaining` counts wire entries, not trees: one
  // text entry may add many trees to `stream`.
  struct Frame {
    Delimiter delimiter;
    Span span;
    std::uint32_t remaining;
    TokenStream stream;
  };
  Reader reader(bytes);
  Rebuilt out;
  std::vector<Frame> open;
  // The outermost frame takes its count from the start of the buffer. Its delimiter and span are
  // placeholders, because its stream is returned bare and never wrapped in a Group.
  open.push_back({Delimiter::None, Span{}, reader.u32(), {}});
  while (true) {
    // Tested before any tag is read, so that an empty stream or group closes without consuming a
    // byte. The `continue` below then tests the parent too, which closes groups that end together,
    // as in `((a))`, one after another.
    if (open.back().remaining == 0) {
      Frame done = std::move(open.back());
      open.pop_back();
      if (open.empty()) {
        EXPECT_TRUE(reader.at_end());
        out.stream = std::move(done.stream);
        return out;
      }
      Group group(done.delimiter, std::move(done.stream));
      group.set_span(done.span);
      open.back().stream.push(std::move(group));
      continue;
    }
    // Counted before the switch, because a group entry pushes a new frame and `open.back()` is
    // then the child, not the parent that owns this entry.
    --open.back().remaining;
    const auto tag = static_cast<Tag>(reader.u8());
    const Span span{reader.u32()};
    switch (tag) {
      case Tag::Group: {
        const auto delimiter = static_cast<Delimiter>(reader.u8());
        const std::uint32_t count = reader.u32();
        // Only opens the frame. The group joins its parent once its own count has run down to
        // zero.
        open.push_back({delimiter, span, count, {}});
        break;
      }
      case Tag::Ident:
        open.back().stream.push(Ident::from_host(reader.text(), span));
        break;
      case Tag::Punct: {
        const char ch = static_cast<char>(reader.u8());
        Punct punct(ch, static_cast<Spacing>(reader.u8()));
        punct.set_span(span);
        open.back().stream.push(punct);
        break;
      }
      case Tag::Literal:
        open.back().stream.push(Literal::from_source(reader.text(), span));
        break;
      case Tag::Text: {
        // One span covers the whole run, so only call-site tokens can travel as text. The spans of
        // the lexed trees are compared later, through describe().
        EXPECT_EQ(span, Span::call_site());
        const std::string text = reader.text();
        auto lexed = TokenStream::from_str(text);
        // EXPECT rather than ASSERT, which works only in functions returning void; the check below
        // skips an entry that failed to lex.
        EXPECT_TRUE(lexed) << "text entry does not lex: " << text;
        if (lexed) open.back().stream.extend(*lexed);
        ++out.text_entries;
        break;
      }
    }
  }
}

// The debug form (trees, spacing, delimiters) and every span in pre-order.
std::string describe(const TokenStream& stream) {
  std::string spans;
  // The walk finishes one stream before entering its groups, and takes the last group first: `a
  // (b) c [d]` lists a, the parentheses, c, the brackets, then d, then b. Both sides of a
  // comparison are walked alike, so this order does not affect the result.
  std::vector<const TokenStream*> open{&stream};
  while (!open.empty()) {
    const TokenStream* top = open.back();
    open.pop_back();
    for (const TokenTree& tree : *top) {
      spans += std::to_string(tree.span().id) + ' ';
      if (const Group* group = tree.as_group()) open.push_back(&group->stream());
    }
  }
  return stream.debug() + "\nspans: " + spans;
}

void expect_round_trip(const TokenStream& stream) {
  const Rebuilt rebuilt = rebuild(encode_with_text(stream));
  EXPECT_EQ(describe(rebuilt.stream), describe(stream));
}

TokenStream lex_with_spans(std::string_view text) {
  std::vector<SourcePosition> positions;
  return TokenStream::from_str_with_positions(text, 1, positions).value();
}

// Uses the same from_str as rebuild() does for text entries, so these tokens start with the spans
// that lexed text comes back with.
TokenStream lex(std::string_view text) { return TokenStream::from_str(text).value(); }

// Real outputs: impls that mix the derive's own tokens with copies of the
// input (names, generics, bounds, discriminants), most of it sent as text.
TEST(EncodeWithText, DeriveOutputsComeBackUnchanged) {
  const char* inputs[] = {
      "struct Point { x: i32, #[kestrum(with_serde)] y: f64 }",
      "pub struct Wrapper<'a, T: Clone + 'a, const N: usize>(&'a [T; N]) where T: Default;",
      "#[kestrum(crate = \"::my::kestrum\", decode_context = \"Ctx\")] enum E<T> { A = -1, B(T), "
      "C { x: Vec<T>, y: std::collections::BTreeMap<String, u8> } }",
      "enum Never {}",
      "struct Unit;",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    for (auto derive : {kestrum_derive::derive_encode, kestrum_derive::derive_decode}) {
      // Tokens copied from the input keep their own spans in the output, so they break up the runs
      // that may be sent as text.
      const TokenStream output = derive(lex_with_spans(input));
      const Bytes bytes = encode_with_text(output);
      const Rebuilt rebuilt = rebuild(bytes);
      EXPECT_EQ(describe(rebuilt.stream), describe(output));
      // Equal trees alone would also pass for a buffer without text, so the gain is checked as
      // well: at least one text entry, and fewer bytes than the plain encoding.
      EXPECT_GT(rebuilt.text_entries, 0);
      EXPECT_LT(bytes.size(), encode(output).size());
    }
  }
}

// What text would give back differently stays token by token; the rest of
// its run still goes as text.
TEST(EncodeWithText, KeepsWhatTextWouldChange) {
  // Trees are built by hand to reach spacings that lexing would not produce. Span 0 marks a
  // call-site token, any other number one copied from the input.
  auto punct = [](char ch, Spacing spacing, std::uint32_t span = 0) {
    Punct p(ch, spacing);
    p.set_span(Span{span});
    return TokenTree(p);
  };
  auto ident = [](const char* text, std::uint32_t span = 0) {
    return TokenTree(Ident::from_host(text, Span{span}));
  };
  struct Case {
    const char* name;
    std::vector<TokenTree> trees;
  };
  const Case cases[] = {
      {"`->` built Joint, Joint before an identifier",
       {ident("a"), punct('-', Spacing::Joint), punct('>', Spacing::Joint), ident("b"),
        ident("c")}},
      {"Joint `/` before `/` and `*`",
       {ident("a"), punct('/', Spacing::Joint), punct('/', Spacing::Alone), ident("b"),
        punct('/', Spacing::Joint), punct('*', Spacing::Alone), ident("c")}},
      {"lifetime quote, and a lone quote",
       {punct('\'', Spacing::Joint), ident("a"), ident("x"), punct('\'', Spacing::Alone),
        ident("y"), ident("z")}},
      {"negative literal",
       {ident("a"), TokenTree(Literal::i64_unsuffixed(-5)), ident("b"), ident("c")}},
      {"input Joint punct before a call-site one",
       {ident("a"), punct(':', Spacing::Joint, 7), punct(':', Spacing::Alone), ident("b"),
        ident("c")}},
      {"None group, input group, input ident",
       {TokenTree(Group(Delimiter::None, lex("a + b"))), ident("x"), ident("y"),
        TokenTree(Group(Delimiter::Brace, lex("p q"))), ident("T", 3), ident("z"), ident("w")}},
      {"trailing Joint punct", {ident("a"), ident("b"), punct('=', Spacing::Joint)}},
  };
  for (const Case& c : cases) {
    // The comparison fails inside the helper, so this trace is what names the case.
    SCOPED_TRACE(c.name);
    TokenStream stream;
    stream.extend(c.trees);
    expect_round_trip(stream);
  }
}

TEST(EncodeWithText, NestedGroupsAndEmptyStreams) {
  expect_round_trip(TokenStream());
  expect_round_trip(lex("fn f() -> Result<(), E> { g(&mut x, [1u8; 4], 'l: loop {}); }"));
  // A group with one copied token deep inside goes structurally down to it.
  TokenStream deep = lex("a ( b [ c { d } ] ) e");
  // Only `input` has a span of its own, yet it rules out text for both groups around it; `made
  // here` and `m n` beside it remain plain call-site runs.
  TokenStream inner;
  inner.push(Ident::from_host("input", Span{9}));
  inner.push(Ident::from_host("made", Span::call_site()));
  inner.push(Ident::from_host("here", Span::call_site()));
  TokenStream middle = lex("m n");
  middle.push(Group(Delimiter::Bracket, inner));
  deep.push(Group(Delimiter::Parenthesis, middle));
  expect_round_trip(deep);
}

}  // namespace
}  // namespace host::wire

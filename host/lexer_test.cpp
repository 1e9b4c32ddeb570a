// Lexer tests. The expected token sequences were taken from the compiler's
// own `proc_macro::TokenStream::from_str` (edition 2021) on the same inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/lexer.h"
#include "host/token.h"
#include "host/tree_walk_test_support.h"
#include "host/unicode.h"

namespace host {
namespace {

using namespace std::string_view_literals;

// One line per stream: `I:name`, `P:-J` (character and spacing), `L:text`,
// and a group's delimiters around its contents, all blank-separated.
std::string flatten(const TokenStream& stream) {
  // One stream being walked: the trees still to visit and the character to print when they run
  // out. A `close` of 0 marks the outermost stream, which has no delimiters of its own.
  struct Level {
    const TokenTree* next;
    const TokenTree* end;
    char close;
  };
  std::string out;
  // The blank goes before an item, and not before the first, so the result has no stray blank at
  // either end and an empty stream flattens to the empty string.
  const auto add = [&out](std::string_view item) {
    if (!out.empty()) out += ' ';
    out += item;
  };
  // An explicit stack instead of recursion, so nesting depth costs heap and not call stack. The
  // levels hold pointers into `stream`, which must stay alive and unchanged during the walk.
  std::vector<Level> stack{{stream.begin(), stream.end(), 0}};
  while (!stack.empty()) {
    // This reference dies when the stack is popped or grows. So the closer is printed before
    // `pop_back`, and `next` is advanced before a nested group is pushed.
    Level& level = stack.back();
    if (level.next == level.end) {
      if (level.close != 0) add(std::string(1, level.close));
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = *level.next++;
    if (const Group* group = tree.as_group()) {
      // Indexed by the Delimiter's numeric value, so both strings must keep the enum's order:
      // parenthesis, brace, bracket. Reordering the enum would print the wrong delimiters without
      // failing to compile.
      static constexpr char kOpen[] = "({[", kClose[] = ")}]";
      const int d = static_cast<int>(group->delimiter());
      add(std::string(1, kOpen[d]));
      stack.push_back({group->stream().begin(), group->stream().end(), kClose[d]});
    } else if (const Ident* ident = tree.as_ident()) {
      add("I:" + ident->text());
    } else if (const Punct* punct = tree.as_punct()) {
      // Starting from a std::string makes `+` append the character; added to the bare string
      // literal it would move a pointer instead.
      add(std::string("P:") + punct->ch() + (punct->spacing() == Spacing::Joint ? "J" : "A"));
    } else {
      // What is not a group, identifier or punctuation must be a literal, so the pointer is used
      // unchecked. A new kind of tree would need its own branch above.
      add("L:" + tree.as_literal()->text());
    }
  }
  return out;
}

// The marker cannot be mistaken for a flattened stream: items there start with `I:`, `P:` or `L:`,
// or are a single delimiter, and `LexError` is none of these. A text without tokens gives the
// empty string, which is a success.
std::string lex(std::string_view text) {
  const auto stream = TokenStream::from_str(text);
  return stream ? flatten(*stream) : "LexError";
}

// `tokens` is the exact output of `flatten` for `input`, so a missing, extra or differently spaced
// token anywhere in a row fails that row.
struct LexCase {
  std::string_view input;
  std::string_view tokens;
};

// Literal forms, lifetimes against characters, comments, doc comments,
// joint punctuation, numbers, identifiers, groups, and the compiler's
// source normalisation (CRLF, byte order mark, shebang line).
constexpr LexCase kTokenCases[] = {
    {"'x' b'x' \"s\" b\"s\" c\"s\" r\"s\" r#\"a\"b\"# br##\"x\"# \"## cr\"y\" cr#\"z\"#",
     "L:'x' L:b'x' L:\"s\" L:b\"s\" L:c\"s\" L:r\"s\" L:r#\"a\"b\"# L:br##\"x\"# \"## L:cr\"y\" "
     "L:cr#\"z\"#"},
    {"\"a\"suffix 'a'b b'a'_x 1u8 r\"r\"s", "L:\"a\"suffix L:'a'b L:b'a'_x L:1u8 L:r\"r\"s"},
    {"'\\n' '\\'' '\\u{1F600}' '\\x7f' b'\\xFF' \"\\x7F\\u{10_FFFF}\\\"\\\\\\0\" b\"\\xFF\\0\" "
     "c\"\\xFF\\u{e9}é\"",
     "L:'\\n' L:'\\'' L:'\\u{1F600}' L:'\\x7f' L:b'\\xFF' L:\"\\x7F\\u{10_FFFF}\\\"\\\\\\0\" "
     "L:b\"\\xFF\\0\" L:c\"\\xFF\\u{e9}é\""},
    {"\"a\\\n   b\" \"x\ny\"", "L:\"a\\\n   b\" L:\"x\ny\""},
    {"'a' 'a 'a'b '_ 'static 'r#a &'a '\\u{61}'",
     "L:'a' P:'J I:a L:'a'b P:'J I:_ P:'J I:static P:'J I:r#a P:&A P:'J I:a L:'\\u{61}'"},
    {"'a: loop { break 'a; }", "P:'J I:a P::A I:loop { I:break P:'J I:a P:;A }"},
    {"a /* x /* y */ z */ b // c\n d /**/ e /***/ f //// g\n h", "I:a I:b I:d I:e I:f I:h"},
    {"/// a \"q\" \\ 'x'\n//! in\n/** b */ /*! c */ /*!*/ x",
     "P:#A [ I:doc P:=A L:\" a \\\"q\\\" \\\\ \\'x\\'\" ] P:#A P:!A [ I:doc P:=A L:\" in\" ] P:#A "
     "[ I:doc P:=A L:\" b \" ] P:#A P:!A [ I:doc P:=A L:\" c \" ] P:#A P:!A [ I:doc P:=A L:\"\" ] "
     "I:x"},
    {"/**\n * x\n */ y", "P:#A [ I:doc P:=A L:\"\\n * x\\n \" ] I:y"},
    {"/// e\u0301 \t \177 \u00a0 é \u200b",
     "P:#A [ I:doc P:=A L:\" e\\u{301} \\t \\u{7f} \\u{a0} é \\u{200b}\" ]"},
    {"-> :: ..= += - a/ /b +//c\n- +/*c*/- #[a] $x ::<>",
     "P:-J P:>A P::J P::A P:.J P:.J P:=A P:+J P:=A P:-A I:a P:/A P:/A I:b P:+A P:-A P:+A P:-A P:#A "
     "[ I:a ] P:$A I:x P::J P::J P:<J P:>A"},
    {"a+'b' &'c -'d' =\"s\" .1", "I:a P:+A L:'b' P:&A P:'J I:c P:-A L:'d' P:=A L:\"s\" P:.A L:1"},
    {"1.0e10f64 0x1F_u8 0b1010 0o17 1e-3 1E+5_ 1_000 0xABCDEFu64 1f32 1.0f32",
     "L:1.0e10f64 L:0x1F_u8 L:0b1010 L:0o17 L:1e-3 L:1E+5_ L:1_000 L:0xABCDEFu64 L:1f32 L:1.0f32"},
    {"1.foo() 1..2 1.0.0 1. 1.e5 1._ x.0.1 1u8.max (2.)",
     "L:1 P:.A I:foo ( ) L:1 P:.J P:.A L:2 L:1.0 P:.A L:0 L:1. L:1 P:.A I:e5 L:1 P:.A I:_ I:x P:.A "
     "L:0.1 L:1u8 P:.A I:max ( L:2. )"},
    {"é ñ _ r#type r#fn Straße 日本 _0 \u212e",
     "I:é I:ñ I:_ I:r#type I:r#fn I:Straße I:日本 I:_0 I:\u212e"},
    {"f(a, [b], {c}) ((())) [{()}]",
     "I:f ( I:a P:,A [ I:b ] P:,A { I:c } ) ( ( ( ) ) ) [ { ( ) } ]"},
    {"x\r\ny \"a\r\nb\"", "I:x I:y L:\"a\nb\""},
    {"\ufeffx", "I:x"},
    {"#!foo\nbar", "I:bar"},
    {"#![x]", "P:#J P:!A [ I:x ]"},
    {"#! // c\n[x]", "P:#J P:!A [ I:x ]"},
    {"#!/// d\n[x]", "[ I:x ]"},
    {"a\u2028b\u200ec\u0085d\013e\014f", "I:a I:b I:c I:d I:e I:f"},
    {"1r#a r#r#a /* */ */", "L:1r P:#A I:a I:r#r P:#A I:a P:*J P:/A"},
};

// EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
TEST(Lexer, TokenizesAsTheCompilerDoes) {
  for (const LexCase& c : kTokenCases) {
    EXPECT_EQ(lex(c.input), c.tokens) << "input: " << c.input;
  }
}

TEST(Lexer, GivesLexErrorOnTextTheCompilerRejects) {
  // Entries with a NUL need the `sv` suffix, since a plain literal converts to a view that stops
  // at the first NUL. `"a\000"` would shrink to `a`, which lexes, and `c"\000"` to `c"`, which is
  // still rejected but for want of a closing quote, so the NUL would go untested.
  const std::string_view kBad[] = {
      // clang-format off
      // characters: not one character, unescaped, bad escapes
      "'''", "'ab'", "'a'bc'", "''", "'", "'\\'", "'\t'", "'\n'", "'\\x80'", "'\\u{110000}'",
      "'\\u{D800}'", "'\\u{_1}'", "'\\u{}'", "'\\u{0000001}'", "'\\u0041'", "'\\u{41'", "'\\q'",
      // lifetimes
      "'0", "'1a", "'a#", "'r#_", "'r#self", "'r#crate",
      // bytes and byte strings: ASCII only, no \u
      "b'é'", "b'\\u{41}'", "b''", "b\"é\"", "br\"é\"", "b\"\\u{41}\"",
      // C strings hold no NUL
      "c\"\\0\"", "c\"\\x00\"", "c\"\\u{0}\"", "cr\"\000\""sv, "c\"\000\""sv,
      // strings: unterminated, bad escapes, bare CR
      "\"abc", "\"\\\"", "\"\\x80\"", "\"\\q\"", "\"\\ \"", "\"\\x7\"", "\"a\rb\"", "r\"a\rb\"",
      "b\"\\x\"",
      // a lone `_` is no suffix
      "\"\"_", "'a'_", "b\"a\"_",
      // raw strings
      "r#\"abc\"", "r##\"a\"#", "r#1", "r##x", "br#x", "cr#",
      // numbers: digits of the base, exponents
      "0b12", "0o18", "0b1e5", "1e", "1.0e", "1e+", "0x", "0b_", "0o", "0x1.5", "0b1.0", "1.5e_",
      // reserved prefixes (edition 2021)
      "foo\"x\"", "a#b", "b#", "c#x", "a'b'", "k#x", "_\"x\"", "br'x'", "c'x'",
      // names that cannot be raw
      "r#crate", "r#self", "r#super", "r#Self", "r#_",
      // characters that start no token
      "\u20ac", "\\", "`", "a\u00a0b", "a\U0001f980", "\U0001f980", "\000"sv, "a\000"sv, "\007",
      // comments: unterminated, bare CR in documentation
      "/* /* */", "/*", "/** x", "/// x\ry", "/** x\r */", "//! \r",
      // delimiters
      "(", ")", "(]", "{[}]", "a)", "([)]",
      // not UTF-8: a stray byte, overlong, surrogate, truncated
      "\xff", "a\xc0\x80", "\xed\xa0\x80", "\xe2\x82", "\"\xff\"", "// \xff",
      // clang-format on
  };
  for (const std::string_view text : kBad) {
    // Shows that a text is rejected, not why: an entry that breaks a second rule as well would
    // still pass if the rule it is listed under were lost. New entries should break one rule each.
    EXPECT_EQ(lex(text), "LexError") << "input: " << text;
  }
}

TEST(Lexer, RawStringsTakeAtMost255Hashes) {
  // `raw(2)` is `r##"x"##`. Both sides have the same number of hashes, so at 256 the count is the
  // one thing wrong with the text.
  const auto raw = [](std::size_t hashes) {
    return "r" + std::string(hashes, '#') + "\"x\"" + std::string(hashes, '#');
  };
  EXPECT_EQ(lex(raw(255)), "L:" + raw(255));
  EXPECT_EQ(lex(raw(256)), "LexError");
}

// from_str gives every tree the call site, from_str_at the span it is given.
TEST(Lexer, TokensCarryTheCallSiteOrTheGivenSpan) {
  // A call-site span that borrows its location from the span with id 5. It differs from the plain
  // call site, so a tree that fell back to the default span would show up in the second round.
  const Span located = Span::call_site_located_at(Span{5});
  for (const Span span : {Span::call_site(), located}) {
    // `from_str` takes no span, so the span chooses the entry point. Both branches must lex the
    // same text for the count below to hold in each round.
    const auto stream = span == Span::call_site()
                            ? TokenStream::from_str("/// d\nf('a, [1])")
                            : TokenStream::from_str_at("/// d\nf('a, [1])", span);
    ASSERT_TRUE(stream);
    int seen = 0;
    testing::for_each_tree(*stream, [&](const TokenTree& tree) {
      EXPECT_EQ(tree.span(), span) << tree.debug();
      ++seen;
    });
    // Guards against a walk that misses nested trees and so compares too little. The doc comment
    // gives 5 (`#`, its group and three inside), `f` and its group 2, and the group's contents 5,
    // counting the inner group and its `1`.
    EXPECT_EQ(seen, 12);  // # [doc = "..."] f ( ' a , [ 1 ] )
  }
  EXPECT_TRUE(located.is_location_only());
  // Locating at the call site changes nothing, and locating at an already located span gives that
  // span back, so applying the function twice does not nest.
  EXPECT_EQ(Span::call_site_located_at(Span::call_site()), Span::call_site());
  EXPECT_EQ(Span::call_site_located_at(located), located);
  // The location it shows is the input token's; a plain span shows its own.
  EXPECT_EQ(located.location(), Span{5});
  EXPECT_EQ(Span{5}.location(), Span{5});
}

// The trees of identifiers, integers and `::` paths, made without lexing
// them, are those the lexer gives them; texts near them are none of these.
TEST(Lexer, SimpleTextsGiveWhatTheLexerGives) {
  struct Case {
    const char* text;
    lexer::SimpleText kind;
  };
  using K = lexer::SimpleText;
  // None means that the shortcut does not apply, not that the text fails to lex: `r#type` and `é`
  // (the bytes C3 A9) are good identifiers but not plain ASCII ones. In `a::` the identifier ends
  // at 1 and the scan resumes at 3, where no identifier follows, so it is None; `1::a` is neither
  // all digits nor starts with an identifier.
  const Case cases[] = {
      {"x", K::Ident},
      {"_", K::Ident},
      {"_x1", K::Ident},
      {"self", K::Ident},
      {"r", K::Ident},
      {"br", K::Ident},
      {"0", K::Integer},
      {"0777", K::Integer},
      {"123456789012345678901234567890", K::Integer},
      {"::kestrum", K::Path},
      {"crate::k::E", K::Path},
      {"a::b", K::Path},
      {"a::", K::None},
      {"::", K::None},
      {":::a", K::None},
      {"a:::b", K::None},
      {"a:b", K::None},
      {"1x", K::None},
      {"1::a", K::None},
      {"x ", K::None},
      {" x", K::None},
      {"a::1", K::None},
      {"r#type", K::None},
      {"\xC3\xA9", K::None},
      {"x'", K::None},
      {"", K::None},
  };
  const Span located = Span::call_site_located_at(Span{5});
  for (const Case& c : cases) {
    EXPECT_EQ(lexer::simple_text(c.text), c.kind) << c.text;
    // `append_simple` must not be given a None text. On ` x` it would find no identifier at the
    // blank and so never move past it.
    if (c.kind == K::None) continue;
    const auto lexed = TokenStream::from_str_at(c.text, located);
    ASSERT_TRUE(lexed) << c.text;
    std::vector<TokenTree> made;
    lexer::append_simple(c.text, c.kind, located, made);
    TokenStream stream;
    stream.extend(std::move(made));
    EXPECT_EQ(stream.debug(), lexed->debug()) << c.text;
    EXPECT_EQ(flatten(stream), flatten(*lexed)) << c.text;
    // `flatten` leaves spans out, so they are compared here. Looking at the top level is enough,
    // because none of these kinds produces a group.
    for (const TokenTree& tree : stream) EXPECT_EQ(tree.span(), located) << c.text;
  }
}

TEST(Lexer, RecordsPositionsInPreOrder) {
  std::vector<SourcePosition> positions{{99, 99}};  // replaced, not appended to
  // Columns count characters, not bytes, and the byte order mark takes none: `é` is at 1:1 and `x`
  // at 1:3, though `é` is two bytes long. The CRLF counts as one line break, which puts `f`, after
  // two blanks, at 2:3.
  const auto stream =
      TokenStream::from_str_with_positions("\xEF\xBB\xBFé x\r\n  f(a, 'b)\n/// d", 7, positions);
  ASSERT_TRUE(stream);
  // é x f ( a , ' b ) # [ doc = "d" ]: every tree, a group before its contents.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {1, 1}, {1, 3}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 8},
      {2, 9}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1},
  };
  // Must stop the test on a mismatch, since the loop below indexes `positions` by the length of
  // `expected`.
  ASSERT_EQ(positions.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(positions[k].line, expected[k].first) << k;
    EXPECT_EQ(positions[k].column, expected[k].second) << k;
  }
  const TokenStream& top = *stream;
  // An id less the first id, 7, is the tree's index in `positions`. A group's contents use up ids
  // but no places at the top level: the four trees inside take 11 to 14, so `#` is top-level tree
  // 4 but has id 15, and its position is entry 8, 3:1.
  EXPECT_EQ(top[0].span().id, 7u);
  EXPECT_EQ(top[2].span().id, 9u);                           // f
  EXPECT_EQ(top[3].span().id, 10u);                          // the group, before its contents
  EXPECT_EQ(top[3].as_group()->stream()[0].span().id, 11u);  // a
  EXPECT_EQ(top[4].span().id, 15u);                          // #

  // The unclosed `(` is noticed at the end of the text, after positions for `a`, `b` and the group
  // were recorded. Neither those nor the entries of the successful call above may remain.
  EXPECT_FALSE(TokenStream::from_str_with_positions("a b (", 0, positions));
  EXPECT_TRUE(positions.empty());
}

TEST(Lexer, DeepNestingNeedsNoStack) {
  constexpr std::size_t kDepth = 100000;
  const std::string balanced = std::string(kDepth, '(') + std::string(kDepth, ')');
  auto stream = TokenStream::from_str(balanced);
  ASSERT_TRUE(stream);
  std::size_t depth = 0;
  // Goes down one group per step and stops at the innermost, whose stream is empty. For `(())` the
  // sizes met are 1, 1 and 0, which gives a depth of 2.
  for (const TokenStream* level = &*stream; level->size() == 1; ++depth) {
    level = &(*level)[0].as_group()->stream();
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(lex(std::string(kDepth, '[')), "LexError");
  // The `)` matches none of the open braces, so the lexer looks through the whole stack of frames
  // before it fails. That happens once, as lexing ends there.
  EXPECT_EQ(lex(std::string(kDepth, '{') + ")"), "LexError");
}

// Inputs that a rescan per character would make quadratic: they must simply
// finish (timing belongs to the benchmarks).
TEST(Lexer, LongAdversarialInputsFinish) {
  // About a million bytes. A quarter as many openers and as many closers, two bytes each, make
  // `nested` exactly this long.
  constexpr std::size_t kSize = 1 << 20;
  std::string nested;
  for (std::size_t i = 0; i < kSize / 4; ++i) nested += "/*";
  for (std::size_t i = 0; i < kSize / 4; ++i) nested += "*/";
  EXPECT_EQ(lex(nested), "");
  EXPECT_EQ(lex(nested.substr(0, nested.size() - 2)), "LexError");

  // Many near-terminators of a raw string with 255 `#`s.
  std::string raw = "r" + std::string(255, '#') + "\"";
  while (raw.size() < kSize) raw += "\"" + std::string(254, '#');
  // Each quote inside is followed by 254 hashes, one short of the 255 that close the string, so
  // the scan runs to the end of the text without a terminator.
  EXPECT_EQ(lex(raw), "LexError");
  // Adds the real terminator. The whole text must then be a single literal, so stopping at an
  // earlier quote would be noticed.
  raw += "\"" + std::string(255, '#');
  EXPECT_EQ(lex(raw), "L:" + raw);

  EXPECT_EQ(lex(std::string(kSize, '\'')), "LexError");
  // The count of backslashes is even, so they pair up as complete `\\` escapes and what is missing
  // is the closing quote.
  EXPECT_EQ(lex("\"" + std::string(kSize, '\\')), "LexError");
  const auto dots = TokenStream::from_str(std::string(kSize, '.'));
  ASSERT_TRUE(dots);
  // One tree per dot: the lexer does not join `..` or `...` into one token, but marks a dot Joint
  // when another follows.
  EXPECT_EQ(dots->size(), kSize);
}

// The compiler's debug form of literals lexed from the same text.
TEST(Literal, DebugFormSplitsKindSymbolAndSuffix) {
  struct DebugCase {
    std::string_view text;
    std::string_view debug;
  };
  // The symbol is the text as written, escapes not decoded, and the debug form then escapes it
  // again. `b"\n"` has the two-character symbol `\n`, shown as `\\n`, which takes four backslashes
  // in C++. An underscore before a suffix belongs to the symbol, as in `0x1F_`.
  static constexpr DebugCase kCases[] = {
      {"5", "Literal { kind: Integer, symbol: \"5\", suffix: None }"},
      {"1u8", "Literal { kind: Integer, symbol: \"1\", suffix: Some(\"u8\") }"},
      {"0x1F_u8", "Literal { kind: Integer, symbol: \"0x1F_\", suffix: Some(\"u8\") }"},
      {"1.0e10f64", "Literal { kind: Float, symbol: \"1.0e10\", suffix: Some(\"f64\") }"},
      {"1f32", "Literal { kind: Integer, symbol: \"1\", suffix: Some(\"f32\") }"},
      {"1e-3", "Literal { kind: Float, symbol: \"1e-3\", suffix: None }"},
      {"2.", "Literal { kind: Float, symbol: \"2.\", suffix: None }"},
      {"'a'", "Literal { kind: Char, symbol: \"a\", suffix: None }"},
      {"'\\''b", "Literal { kind: Char, symbol: \"\\\\'\", suffix: Some(\"b\") }"},
      {"b'x'", "Literal { kind: Byte, symbol: \"x\", suffix: None }"},
      {"b'\\xFF'", "Literal { kind: Byte, symbol: \"\\\\xFF\", suffix: None }"},
      {"\"a\\\"b\"", "Literal { kind: Str, symbol: \"a\\\\\\\"b\", suffix: None }"},
      {"\"s\"suf", "Literal { kind: Str, symbol: \"s\", suffix: Some(\"suf\") }"},
      {"r\"x\"", "Literal { kind: StrRaw(0), symbol: \"x\", suffix: None }"},
      {"r#\"a\"b\"#", "Literal { kind: StrRaw(1), symbol: \"a\\\"b\", suffix: None }"},
      {"br##\"x\"##", "Literal { kind: ByteStrRaw(2), symbol: \"x\", suffix: None }"},
      {"b\"\\n\"", "Literal { kind: ByteStr, symbol: \"\\\\n\", suffix: None }"},
      {"c\"z\"", "Literal { kind: CStr, symbol: \"z\", suffix: None }"},
      {"cr\"y\"", "Literal { kind: CStrRaw(0), symbol: \"y\", suffix: None }"},
      {"cr#\"é\"#s", "Literal { kind: CStrRaw(1), symbol: \"é\", suffix: Some(\"s\") }"},
      {"\"tab\tq'\"", "Literal { kind: Str, symbol: \"tab\\tq'\", suffix: None }"},
      {"\"e\xcc\x81\"", "Literal { kind: Str, symbol: \"e\\u{301}\", suffix: None }"},
  };
  for (const DebugCase& c : kCases) {
    const auto stream = TokenStream::from_str(c.text);
    // A single tree also shows that the suffix stayed part of the literal and did not become an
    // identifier of its own.
    ASSERT_TRUE(stream && stream->size() == 1) << c.text;
    ASSERT_NE((*stream)[0].as_literal(), nullptr) << c.text;
    EXPECT_EQ((*stream)[0].as_literal()->debug(), c.debug);
  }
  // Literals made from values, not text. The minus sign is part of the symbol here, whereas the
  // lexer reads `-5` as the punctuation `-` and the literal `5`.
  EXPECT_EQ(Literal::i64_unsuffixed(-5).debug(),
            "Literal { kind: Integer, symbol: \"-5\", suffix: None }");
  EXPECT_EQ(Literal::u32_suffixed(7).debug(),
            "Literal { kind: Integer, symbol: \"7\", suffix: Some(\"u32\") }");
  // Escaped twice: the value's quote and newline become `\"` and `\n` in the literal's source
  // text, and the debug form escapes those backslashes and the quote once more.
  EXPECT_EQ(Literal::string("q\"\n").debug(),
            "Literal { kind: Str, symbol: \"q\\\\\\\"\\\\n\", suffix: None }");
}

// The lexer calls `is_valid_ident` for raw identifiers and raw lifetimes, so these lists also bear
// on whether `r#crate` or `'r#self` lexes.
TEST(Ident, ValidityFollowsTheLexer) {
  for (const std::string_view good : {"foo", "_", "_a", "a1", "fn", "self", "Self", "crate",
                                      "r#type", "r#fn", "r#foo", "é", "Straße", "日本"}) {
    EXPECT_TRUE(is_valid_ident(good)) << good;
  }
  // `crate` and `self` are valid plain but not raw. The last two entries are malformed UTF-8, a
  // stray byte and a cut-off sequence, while `€` is well formed but cannot start an identifier.
  for (const std::string_view bad :
       {"", "1a", "a-b", "a b", "r#", "r#crate", "r#self", "r#super", "r#Self", "r#_", "r#r#a",
        "r#1", "$crate", "'a", "€", "a\xff", "\xc3"}) {
    EXPECT_FALSE(is_valid_ident(bad)) << bad;
  }
}

}  // namespace
}  // namespace host

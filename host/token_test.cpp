/*
 * Checks the token types from construction to release: text and debug forms, deep nesting,
 * copy-on-write sharing, assignment between kinds of tree, and which texts the leaves accept or
 * refuse. Small builder functions assemble streams by hand, so the first printing tests do not
 * depend on the lexer; later tests lex source text, print it and lex it again, which ties the two
 * together. Expected failures are caught as Abort and compared by message, with a marker string
 * standing for "nothing was thrown". The tests share only constants and stateless helpers, so they
 * can run in any order.
 */
#include "host/token.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "host/operators.h"
#include "host/small_stack_test_support.h"

namespace host {
namespace {

// Spacing decides whether the printer may glue: ':' with J followed by ':' prints "::", while two
// with A, the default of P, print ": :".
constexpr Spacing J = Spacing::Joint;
constexpr Spacing A = Spacing::Alone;

// Goes through the checking constructor, so a character outside the punctuation set aborts the
// test instead of building a tree.
TokenTree P(char ch, Spacing spacing = A) { return Punct(ch, spacing); }
// Uses from_host, not the checking constructor, so that tables can hold names such as "$crate"
// which Ident(text, span) refuses.
TokenTree I(const char* name) { return Ident::from_host(name, Span::call_site()); }
TokenTree L(const char* text) { return Literal::from_source(text, Span::call_site()); }

// Elements of an initializer_list are const, so each tree is copied into the stream, not moved. A
// group copies as a shared handle, which keeps this cheap even for a deeply nested tree.
TokenStream S(std::initializer_list<TokenTree> trees) {
  TokenStream stream;
  for (const TokenTree& tree : trees) stream.push(tree);
  return stream;
}

TokenTree G(Delimiter delimiter, std::initializer_list<TokenTree> trees) {
  return Group(delimiter, S(trees));
}

// Takes a plain function pointer, so only lambdas without captures fit; tests that need a loop
// variable write their own try block. The marker returned at the end matches no expected message,
// so an action that fails to abort shows up as a failed comparison.
std::string abort_message(void (*action)()) {
  try {
    action();
  } catch (const Abort& abort) {
    return abort.message();
  }
  return "<no abort>";
}

// --- Text form -------------------------------------------------------------

struct PrintCase {
  const char* name;
  TokenStream stream;
  const char* expected;
};

TEST(TokenStreamText, PrintsAsTheCompilerDoes) {
  const Delimiter Paren = Delimiter::Parenthesis, Brace = Delimiter::Brace,
                  Bracket = Delimiter::Bracket, None = Delimiter::None;
  const PrintCase cases[] = {
      {"empty stream", S({}), ""},
      {"compile error", S({I("compile_error"), P('!'), G(Brace, {L("\"x\"")})}),
       "compile_error ! { \"x\" }"},
      {"generic list", S({P('<'), P('\'', J), I("a"), P(','), I("T"), P(','), I("N"), P('>')}),
       "< 'a , T , N >"},
      {"empty groups", S({G(Paren, {}), G(Brace, {}), G(Bracket, {})}), "() {} []"},
      {"nested groups", S({I("f"), G(Paren, {I("a"), P(','), G(Bracket, {I("b")})})}),
       "f ( a , [ b ] )"},
      {"joint operators", S({P('-', J), P('>'), P(':', J), P(':'), P('.', J), P('.', J), P('=')}),
       "-> :: ..="},
      {"alone punctuation stays apart", S({P(':'), P(':')}), ": :"},
      {"joint glues only to punctuation",
       S({P('+', J), I("a"), P('#', J), G(Bracket, {}), P('-', J), L("1")}), "+ a # [] - 1"},
      {"joint at the end of a group", S({G(Paren, {I("a"), P('+', J)}), P(';')}), "( a + ) ;"},
      {"no comment opener", S({P('/', J), P('/', J), P('*', J), P('/', J), P('=')}), "/ / */="},
      {"quote glues to a name only", S({P('\'', J), P(','), P('\'', J), I("static")}),
       "' , 'static"},
      {"none group is its content", S({I("a"), G(None, {I("b"), I("c")}), I("d")}), "a b c d"},
      {"empty none group", S({I("a"), G(None, {}), I("b"), G(Paren, {G(None, {})})}), "a b ()"},
      {"none group inside parens", S({G(Paren, {G(None, {I("x")})})}), "( x )"},
      {"identifiers as delivered", S({I("$crate"), P(':', J), P(':'), I("r#type")}),
       "$crate :: r#type"},
  };
  for (const PrintCase& c : cases) {
    EXPECT_EQ(c.stream.to_string(), c.expected) << c.name;
  }
}

TEST(TokenStreamText, TreesAndGroupsPrintOnTheirOwn) {
  // A tree prints as it would inside a stream. The Joint quote further down has no neighbour to
  // glue to, so its spacing leaves no trace in the text.
  const TokenTree group = G(Delimiter::Brace, {I("a"), P('=', J), P('=')});
  EXPECT_EQ(group.to_string(), "{ a == }");
  EXPECT_EQ(group.as_group()->to_string(), "{ a == }");
  EXPECT_EQ(P('\'', J).to_string(), "'");
  EXPECT_EQ(I("r#fn").to_string(), "r#fn");
}

// --- Debug forms -----------------------------------------------------------

TEST(TokenDebug, HasTheCompilersShapeWithoutSpans) {
  struct Case {
    TokenStream stream;
    const char* expected;
  };
  // Debug text shows what the printed text hides: the spacing of each punctuation and the presence
  // of None groups. The quote character appears escaped, as '\'' in Rust's form for a char.
  const Case cases[] = {
      {S({}), "TokenStream []"},
      {S({P('!')}), "TokenStream [Punct { ch: '!', spacing: Alone }]"},
      {S({P('\'', J), I("a")}),
       "TokenStream [Punct { ch: '\\'', spacing: Joint }, Ident { ident: \"a\" }]"},
      {S({G(Delimiter::Parenthesis, {})}),
       "TokenStream [Group { delimiter: Parenthesis, stream: TokenStream [] }]"},
      {S({G(Delimiter::None, {I("x"), G(Delimiter::Bracket, {P(',')})}), I("y")}),
       "TokenStream [Group { delimiter: None, stream: TokenStream [Ident { ident: \"x\" }, "
       "Group { delimiter: Bracket, stream: TokenStream [Punct { ch: ',', spacing: Alone }] }] "
       "}, Ident { ident: \"y\" }]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stream.debug(), c.expected);

  const TokenTree group = G(Delimiter::Brace, {I("b")});
  EXPECT_EQ(group.debug(),
            "Group { delimiter: Brace, stream: TokenStream [Ident { ident: \"b\" }] }");
  // The tree adds no wrapper of its own: the debug form of a group tree is exactly that of the
  // group it holds.
  EXPECT_EQ(group.as_group()->debug(), group.debug());
  EXPECT_EQ(I("foo").debug(), "Ident { ident: \"foo\" }");
  EXPECT_EQ(debug_name(Delimiter::Bracket), "Bracket");
  EXPECT_EQ(debug_name(Spacing::Joint), "Joint");
}

// --- Depth -----------------------------------------------------------------

// Built, copied, printed, shown and destroyed on a 256 KiB stack, where a walk
// that recursed once per group would overflow long before 100,000 levels.
TEST(TokenStreamDepth, HundredThousandNestedGroups) {
  constexpr int kDepth = 100000;
  // Results are carried out of the lambda so that they can be checked once the small stack is no
  // longer in use.
  std::string text, debug, text_after_release;
  bool innermost_found = false;
  const auto abort = testing::run_on_small_stack([&] {
    TokenStream stream = S({I("x")});
    // Wraps the stream from the inside out. Moving it into the group and then moving outer back
    // keeps a single handle per level, so no step copies any trees.
    for (int i = 0; i < kDepth; ++i) {
      TokenStream outer;
      outer.push(Group(Delimiter::Parenthesis, std::move(stream)));
      stream = std::move(outer);
    }
    const TokenStream copy = stream;
    text = copy.to_string();
    debug = stream.debug();

    // Walks down by pointer, without taking handles. The pointers stay valid because copy is const
    // and owns the whole chain.
    const TokenStream* level = &copy;
    for (int i = 0; i < kDepth; ++i) level = &(*level)[0].as_group()->stream();
    innermost_found = (*level)[0].is_ident("x");

    // Drops one of two handles to the outermost level, so nothing below may be freed yet. The last
    // handle, copy, dies at the end of the lambda, which puts the release of all the levels on the
    // small stack too.
    stream = TokenStream();  // the copy still holds every level
    text_after_release = copy.to_string();
  });
  ASSERT_EQ(abort, std::nullopt);
  // Each level adds "( " and " )", four characters, around the single x: 400,001 in all. The x
  // therefore sits at index 200,000, which is size / 2, and the check below reads it with a blank
  // on either side. This must be an ASSERT, since the later offsets rely on the length.
  ASSERT_EQ(text.size(), 1u + 4u * kDepth);
  EXPECT_EQ(text.compare(0, 4, "( ( "), 0);
  EXPECT_EQ(text.compare(text.size() / 2 - 1, 3, " x "), 0);
  EXPECT_EQ(debug.compare(debug.size() - 7, 7, "] }] }]"), 0);
  EXPECT_TRUE(innermost_found);
  EXPECT_EQ(text_after_release, text);
}

TEST(TokenStreamDepth, DeepTreeReleasedThroughTokenTreeAssignment) {
  bool replaced = false;
  const auto abort = testing::run_on_small_stack([&] {
    TokenTree tree = I("x");
    // S copies the old tree into the new group before the assignment releases it, so each round
    // only drops a shared handle and the chain stays whole.
    for (int i = 0; i < 100000; ++i) tree = Group(Delimiter::Bracket, S({tree}));
    // The assignment drops the last handle to the outermost group, so all 100,000 levels are
    // released from within operator=, not from a stream's destructor called by the test.
    tree = I("y");  // releases the whole chain
    replaced = tree.is_ident("y");
  });
  ASSERT_EQ(abort, std::nullopt);
  EXPECT_TRUE(replaced);
}

// --- Sharing ---------------------------------------------------------------

TEST(TokenStreamSharing, CopiesShareUntilWritten) {
  TokenStream original = S({I("a"), I("b")});
  TokenStream copy = original;
  // Equal begin pointers prove that both handles look at the same trees; comparing text could not
  // tell sharing from a copy.
  EXPECT_EQ(copy.begin(), original.begin()) << "a copy shares the trees";

  copy.push(I("c"));
  EXPECT_NE(copy.begin(), original.begin());
  EXPECT_EQ(original.to_string(), "a b");
  EXPECT_EQ(copy.to_string(), "a b c");

  // The group takes its own handle to the stream. The extend that follows must therefore detach
  // original first, or the group would print "{ a b d }".
  const Group group(Delimiter::Brace, original);
  original.extend(S({I("d")}));
  EXPECT_EQ(group.to_string(), "{ a b }") << "a group keeps the stream it was given";
  EXPECT_EQ(original.to_string(), "a b d");
}

TEST(TokenStreamSharing, ExtendKeepsOrderAndHandlesItself) {
  TokenStream stream = S({I("a"), I("b")});
  // The source is the very vector being appended to, which may reallocate while it grows. Exactly
  // the two old trees must be added, not the ones just appended.
  stream.extend(stream);
  EXPECT_EQ(stream.to_string(), "a b a b");

  TokenStream empty;
  empty.extend(stream);
  EXPECT_EQ(empty.begin(), stream.begin()) << "extending an empty stream shares";
  // empty shares its trees with stream at this point, so the append has to copy them first; the
  // check that stream still prints "a b a b" would fail otherwise.
  empty.extend(std::vector<TokenTree>{I("c"), P(';')});
  EXPECT_EQ(empty.to_string(), "a b a b c ;");
  EXPECT_EQ(stream.to_string(), "a b a b");

  TokenStream from_vector;
  from_vector.extend(std::vector<TokenTree>{I("x")});
  from_vector.extend(TokenStream());
  from_vector.extend(std::vector<TokenTree>{});
  EXPECT_EQ(from_vector.to_string(), "x");

  TokenStream self = S({I("s")});
  const TokenStream& alias = self;
  // Assigns the stream to itself through a reference. Releasing the old contents before taking
  // hold of the new ones would free the only handle's trees.
  self = alias;
  // The group's handle makes the node shared, so push works on a fresh copy. Appending in place
  // would make the stream contain itself, a cycle that reference counting never frees.
  self.push(Group(Delimiter::Parenthesis, self));  // holds its own old contents
  EXPECT_EQ(self.to_string(), "s ( s )");
}

TEST(TokenStreamSharing, ExtendByMoveTakesUnsharedTreesAndCopiesShared) {
  TokenStream target = S({I("a")});
  TokenStream unshared = S({I("b"), Group(Delimiter::Parenthesis, S({I("c")}))});
  target.extend(std::move(unshared));
  EXPECT_EQ(target.to_string(), "a b ( c )");
  EXPECT_TRUE(unshared.is_empty());

  TokenStream shared = S({I("d")});
  // A second handle forbids moving the trees out, since holder would be left with emptied ones.
  const TokenStream holder = shared;
  target.extend(std::move(shared));
  EXPECT_EQ(target.to_string(), "a b ( c ) d");
  EXPECT_EQ(holder.to_string(), "d") << "another handle's trees are copied, not moved";

  TokenStream empty;
  TokenStream whole = S({I("e")});
  // Recorded before the move, because whole no longer owns the trees afterwards.
  const TokenTree* trees = whole.begin();
  empty.extend(std::move(whole));
  EXPECT_EQ(empty.begin(), trees) << "an empty stream takes the node over";

  // Moving a stream into itself must double it. Emptying the source as for any other move would
  // lose the contents.
  target.extend(std::move(target));
  EXPECT_EQ(target.to_string(), "a b ( c ) d a b ( c ) d");
}

TEST(TokenStreamSharing, ExtendFromStrAppendsLexedTokensOrNothing) {
  TokenStream unique = S({I("a")});
  ASSERT_TRUE(unique.extend_from_str("b (c) ::d"));
  EXPECT_EQ(unique.to_string(), "a b ( c ) :: d");
  // The token e is valid and comes before the unclosed group, so trees read up to the failure must
  // not stay behind in the stream.
  EXPECT_FALSE(unique.extend_from_str("e (f"));
  EXPECT_EQ(unique.to_string(), "a b ( c ) :: d") << "a failure in place is undone";

  const TokenStream holder = unique;
  // Success on a shared stream: holder keeps the old node while unique goes on with its own copy.
  ASSERT_TRUE(unique.extend_from_str("'g"));
  EXPECT_EQ(unique.to_string(), "a b ( c ) :: d 'g");
  EXPECT_EQ(holder.to_string(), "a b ( c ) :: d") << "a shared stream is copied on write";

  TokenStream empty;
  EXPECT_FALSE(empty.extend_from_str("}"));
  EXPECT_TRUE(empty.is_empty());
  // The failed call before this one must leave the empty stream usable, not just empty.
  ASSERT_TRUE(empty.extend_from_str("x"));
  EXPECT_EQ(empty.to_string(), "x");
}

TEST(TokenStreamSharing, IndexOutOfRangeAborts) {
  EXPECT_EQ(abort_message([] {
              // With one tree, index 1 is the first one out of range, so an off-by-one in the
              // bound check shows here.
              const TokenStream stream = S({I("a")});
              (void)stream[1];
            }),
            "token stream index out of range");
}

// --- Token trees -----------------------------------------------------------

TEST(TokenTree, AssignmentAcrossCasesAndFromInside) {
  TokenTree tree = I("a");
  // The cases live in a union, so changing the kind has to destroy the old member and construct
  // the new one; plain member assignment would treat an Ident's storage as a Literal.
  tree = L("1");
  ASSERT_NE(tree.as_literal(), nullptr);
  tree = G(Delimiter::Brace, {P('+', J), I("b")});
  ASSERT_TRUE(tree.is_group(Delimiter::Brace));

  // Destroying the target's group first would free the tree being copied. The source has to be
  // taken out before the old contents go.
  tree = tree.as_group()->stream()[1];  // the source lives inside the target
  EXPECT_TRUE(tree.is_ident("b"));

  tree = G(Delimiter::Bracket, {G(Delimiter::Parenthesis, {I("c")})});
  TokenTree inner = tree.as_group()->stream()[0];
  // inner is a separate copy, but its contents are shared with the tree being replaced, so
  // releasing the old bracket group must leave the inner group's stream alive.
  tree = std::move(inner);
  EXPECT_EQ(tree.to_string(), "( c )");

  const TokenTree& same = tree;
  tree = same;
  EXPECT_EQ(tree.to_string(), "( c )");

  TokenTree moved = std::move(tree);
  EXPECT_EQ(moved.to_string(), "( c )");
  EXPECT_EQ(moved.as_punct(), nullptr);
  EXPECT_TRUE(P('#').is_punct('#'));
  EXPECT_FALSE(P('#').is_punct('!'));
}

TEST(TokenTree, SpansReadAndReplacedForEveryCase) {
  // One tree of each kind, so that both the reading and the writing of spans are run for every
  // case of the union.
  TokenTree trees[] = {G(Delimiter::Parenthesis, {I("x")}), I("a"), P(','), L("1")};
  for (TokenTree& tree : trees) {
    EXPECT_EQ(tree.span(), Span::call_site());
    tree.set_span(Span{42});
    EXPECT_EQ(tree.span(), Span{42});
  }
  EXPECT_EQ(trees[0].as_group()->span(), Span{42});
  EXPECT_EQ(trees[0].as_group()->stream()[0].span(), Span::call_site())
      << "a group's span does not reach into its contents";
  EXPECT_EQ(Ident::from_host("b", Span{7}).span(), Span{7});
  EXPECT_EQ(Literal::from_source("2", Span{8}).span(), Span{8});
}

// --- Leaves ----------------------------------------------------------------

TEST(Ident, FromHostTakesAnyTextAndKnowsRawNames) {
  EXPECT_EQ(Ident::from_host("$crate", Span{3}).text(), "$crate");
  EXPECT_TRUE(Ident::from_host("r#type", Span{}).is_raw());
  // Raw means the full prefix r#, so neither a lone "r", which is shorter than the prefix, nor
  // "raw" counts.
  EXPECT_FALSE(Ident::from_host("r", Span{}).is_raw());
  EXPECT_FALSE(Ident::from_host("raw", Span{}).is_raw());
}

TEST(Ident, NewAcceptsNamesAndRefusesOtherText) {
  // The last name is "café" in UTF-8, so letters outside ASCII have to be accepted as whole code
  // points, not judged byte by byte.
  for (const char* name : {"foo", "_", "fn", "Self", "r#type", "caf\xc3\xa9"}) {
    const Ident ident(name, Span{2});
    EXPECT_EQ(ident.text(), name);
    EXPECT_EQ(ident.span(), Span{2});
  }
  // Both "$crate" and "r#crate" are refused here although from_host would take them: the first is
  // no identifier, and Rust does not allow crate as a raw name. The empty text yields a message
  // that starts with two adjacent backquotes.
  for (const char* text : {"", "1a", "a b", "$crate", "r#crate", "'a"}) {
    std::string message = "<no abort>";
    try {
      Ident(text, Span::call_site());
    } catch (const Abort& abort) {
      message = abort.message();
    }
    EXPECT_EQ(message, "`" + std::string(text) + "` is not a valid identifier");
  }
}

TEST(Punct, AcceptsExactlyTheLanguagesPunctuation) {
  const std::string accepted = "=<>!~+-*/%^&|@.,;:#$?'";
  // Runs through all byte values, not just ASCII. Those from 128 up become negative where char is
  // signed, which would expose a lookup that uses the character as an index without converting it.
  for (int byte = 0; byte < 256; ++byte) {
    const char ch = static_cast<char>(byte);
    const bool expected = byte != 0 && accepted.find(ch) != std::string::npos;
    EXPECT_EQ(is_punct_char(ch), expected) << byte;
  }
  const Punct punct('$', Spacing::Joint);
  EXPECT_EQ(punct.ch(), '$');
  EXPECT_EQ(punct.spacing(), Spacing::Joint);
  EXPECT_EQ(punct.span(), Span::call_site());
}

TEST(Punct, RefusesOtherCharactersWithTheirText) {
  struct Case {
    char ch;
    const char* message;
  };
  const Case cases[] = {
      {'a', "unsupported character `a`"},          {'(', "unsupported character `(`"},
      {'"', "unsupported character `\"`"},         {'\n', "unsupported character `\\n`"},
      {'\0', "unsupported character `\\0`"},       {'\x01', "unsupported character `\\u{1}`"},
      {'\x7f', "unsupported character `\\u{7f}`"}, {'\xc3', "unsupported character `\\u{c3}`"},
  };
  for (const Case& c : cases) {
    std::string message = "<no abort>";
    try {
      Punct(c.ch, Spacing::Alone);
    } catch (const Abort& abort) {
      message = abort.message();
    }
    // Converted through unsigned char so that a failure on '\xc3' reports 195 on every platform.
    EXPECT_EQ(message, c.message) << static_cast<int>(static_cast<unsigned char>(c.ch));
  }
}

TEST(Literal, StringQuotesAndEscapes) {
  struct Case {
    std::string value;
    const char* expected;
  };
  // The text with a NUL needs its length, 3 + 1 + 4 = 8, or it would end at "nul". A cut-off
  // sequence such as e2 82 becomes one U+FFFD, but bytes that can never start or continue a valid
  // sequence are replaced singly: the overlong c0 af gives two, the surrogate ed a0 80 three, and
  // f4 90 80 80, beyond U+10FFFF, four.
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"it's", "\"it's\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("nul\0byte", 8), "\"nul\\0byte\""},
      {"\x1b[0m\x7f", "\"\\u{1b}[0m\\u{7f}\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa6\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa6\x80\""},
      // Ill-formed UTF-8 cannot be Rust source: each bad sequence becomes U+FFFD.
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\xe2\x82"
       "x",
       "\"\xef\xbf\xbd"
       "x\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"end\xf0\x9f", "\"end\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    const Literal literal = Literal::string(c.value);
    EXPECT_EQ(literal.text(), c.expected);
    EXPECT_EQ(literal.span(), Span::call_site());
  }
}

// The value a Rust string literal stands for, decoding the escapes its
// quoted form may use; nullopt for anything else.
std::optional<std::string> rust_string_value(std::string_view literal) {
  // The length check keeps a lone quote from serving as both the opening and the closing one.
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  const std::string_view body = literal.substr(1, literal.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      value += body[i];
      continue;
    }
    // A backslash at the end of the body means that the closing quote belongs to an escape, so the
    // literal is not closed.
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case '0':
        value += '\0';
        break;
      case '\\':
        value += '\\';
        break;
      case '"':
        value += '"';
        break;
      case '\'':
        value += '\'';
        break;
      case 'u': {
        const std::size_t close = body.find('}', i);
        if (body.substr(i, 2) != "u{" || close == std::string_view::npos) return std::nullopt;
        const unsigned long code =
            std::stoul(std::string(body.substr(i + 2, close - i - 2)), nullptr, 16);
        // A code from 0x80 up would need several bytes in UTF-8, while the next line appends just
        // one.
        if (code >= 0x80) return std::nullopt;  // the quoting escapes only ASCII
        value += static_cast<char>(code);
        // Leaves i on the closing brace; the loop's own increment then steps past it.
        i = close;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return value;
}

TEST(Literal, StringReadsBackThroughTheLexer) {
  // Built by appending, so the NUL at the front is kept as an ordinary character.
  std::string every_ascii;
  for (int byte = 0; byte < 128; ++byte) every_ascii += static_cast<char>(byte);
  const std::string values[] = {
      "",
      "a \"quoted\" \\ path\\",
      "line\nbreak\r\n\ttab",
      every_ascii,
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa6\x80 \xe2\x80\xae",
      "\\u{41}",
      "'single'",
      "#\"#",
  };
  for (const std::string& value : values) {
    const Literal literal = Literal::string(value);
    auto lexed = TokenStream::from_str(literal.text());
    ASSERT_TRUE(lexed) << literal.text();
    ASSERT_EQ(lexed->size(), 1u) << literal.text();
    ASSERT_NE((*lexed)[0].as_literal(), nullptr);
    EXPECT_EQ((*lexed)[0].as_literal()->text(), literal.text());
    EXPECT_EQ(rust_string_value(literal.text()), value) << literal.text();
  }
}

// Printing lexed text and lexing it again gives the same trees, spacing
// included (the debug form shows both).
TEST(TokenStreamText, PrintedTextLexesBackToTheSameTokens) {
  const char* sources[] = {
      "fn f<'a, T: 'a + ?Sized>(x: &'a T) -> &'static str where T: Clone {}",
      "a::<b>::c; x /= y; a / *b; p.0 .1; 1..2; 1. ..=3; ..= -1",
      "let c = 'a'; let l = 'a; 'b: loop { break 'b; } '_",
      "r##\"raw \"# string\"## b'x' br\"y\" c\"z\" 1.0e10f64 0x1F_u8 \"s\"suffix",
      "#[doc = \" outer\"] #![inner] /** block */ //! line\nitem",
      "$crate::r#type!{ [(); 3] } => <- |x| x || y && !z @ ~ ^ % # ?",
      "( ( ( ) ) ) [ { } ]",
  };
  for (const char* source : sources) {
    auto first = TokenStream::from_str(source);
    ASSERT_TRUE(first) << source;
    const std::string printed = first->to_string();
    auto second = TokenStream::from_str(printed);
    ASSERT_TRUE(second) << printed;
    // Compares trees, not text, because the print may place blanks differently from the source. In
    // "a / *b" the blank has to survive, or the print would open a comment.
    EXPECT_EQ(second->debug(), first->debug()) << source << "\nprinted as: " << printed;
    // Printing is stable after one round: the printed form, lexed and printed again, gives the
    // same text.
    EXPECT_EQ(second->to_string(), printed);
  }
}

TEST(TokenStreamText, PrintsLexedText) {
  struct Case {
    const char* source;
    const char* printed;
  };
  // The lexer has to mark as Joint the punctuation that touches other punctuation, as in "+=" and
  // "=>", for the printer to keep it together. The '!' before a brace has no punctuation after it
  // and so is set apart.
  const Case cases[] = {
      {"compile_error!{\"m\"}", "compile_error ! { \"m\" }"},
      {"a->b::c", "a -> b :: c"},
      {"x+=1=>{}", "x += 1 => {}"},
      {"f(a,[b])", "f ( a , [ b ] )"},
  };
  for (const Case& c : cases) {
    auto lexed = TokenStream::from_str(c.source);
    ASSERT_TRUE(lexed) << c.source;
    EXPECT_EQ(lexed->to_string(), c.printed);
  }
}

TEST(Literal, Integers) {
  EXPECT_EQ(Literal::u32_suffixed(0).text(), "0u32");
  EXPECT_EQ(Literal::u32_suffixed(UINT32_MAX).text(), "4294967295u32");
  EXPECT_EQ(Literal::usize_unsuffixed(0).text(), "0");
  EXPECT_EQ(Literal::usize_unsuffixed(1234567).text(), "1234567");
  // The expected text is computed because the width of size_t depends on the platform.
  EXPECT_EQ(Literal::usize_unsuffixed(SIZE_MAX).text(), std::to_string(SIZE_MAX));
  EXPECT_EQ(Literal::i64_unsuffixed(0).text(), "0");
  EXPECT_EQ(Literal::i64_unsuffixed(-5).text(), "-5");
  EXPECT_EQ(Literal::i64_unsuffixed(INT64_MAX).text(), "9223372036854775807");
  // The magnitude of the smallest value does not fit in int64_t, so code that negates the number
  // before printing its digits would overflow here.
  EXPECT_EQ(Literal::i64_unsuffixed(INT64_MIN).text(), "-9223372036854775808");
}

TEST(Abort, CarriesItsMessage) {
  EXPECT_EQ(abort_message([] { abort_expansion("internal error: entered unreachable code"); }),
            "internal error: entered unreachable code");
}

}  // namespace
}  // namespace host

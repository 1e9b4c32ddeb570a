#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <vector>

#include "host/tree_walk_test_support.h"

namespace fuzz {

void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  __builtin_trap();
}

namespace {

// The text without its CRs. The lexer reads each CR LF of its source as LF,
// and a bare CR is an error in every literal except in the blanks that a
// `\` line continuation skips (`"\<LF><CR><CR><LF>"`), where it is no part of
// the value: printed and lexed again, such CRs go one by one, as they do in
// the compiler.
std::string without_carriage_returns(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

bool same_leaf(const host::TokenTree& x, const host::TokenTree& y, bool compare_spacing) {
  if (const auto* ident = x.as_ident()) return ident->text() == y.as_ident()->text();
  if (const auto* literal = x.as_literal()) {
    return literal->text() == y.as_literal()->text() ||
           without_carriage_returns(literal->text()) ==
               without_carriage_returns(y.as_literal()->text());
  }
  const auto* px = x.as_punct();
  const auto* py = y.as_punct();
  return px->ch() == py->ch() && (!compare_spacing || px->spacing() == py->spacing());
}

}  // namespace

bool same_tokens(const host::TokenStream& a, const host::TokenStream& b, bool compare_spacing) {
  struct Pair {
    const host::TokenStream* a;
    const host::TokenStream* b;
  };
  std::vector<Pair> work{{&a, &b}};
  while (!work.empty()) {
    const Pair pair = work.back();
    work.pop_back();
    if (pair.a->size() != pair.b->size()) return false;
    for (std::size_t i = 0; i < pair.a->size(); ++i) {
      const host::TokenTree& x = (*pair.a)[i];
      const host::TokenTree& y = (*pair.b)[i];
      if (x.kind() != y.kind()) return false;
      if (const auto* gx = x.as_group()) {
        const auto* gy = y.as_group();
        if (gx->delimiter() != gy->delimiter()) return false;
        work.push_back({&gx->stream(), &gy->stream()});
      } else if (!same_leaf(x, y, compare_spacing)) {
        return false;
      }
    }
  }
  return true;
}

bool is_allowed_abort(std::string_view message) {
  static constexpr std::string_view kPrefixes[] = {
      "internal error: entered unreachable code",
      "Unexpected closing bracket: found ",
      "Expected ident, found ",
      "unsupported character `",
  };
  for (std::string_view prefix : kPrefixes) {
    if (message.substr(0, prefix.size()) == prefix) return true;
  }
  constexpr std::string_view kInvalidIdent = "` is not a valid identifier";
  return message.size() > kInvalidIdent.size() && message[0] == '`' &&
         message.substr(message.size() - kInvalidIdent.size()) == kInvalidIdent;
}

namespace {

// Every span of generated code, location-only ones included, names the call
// site or a token of the input; the other side refuses any other id.
void check_spans_name_input_tokens(const host::TokenStream& output, std::uint32_t max_span_id) {
  host::testing::for_each_tree(output, [&](const host::TokenTree& tree) {
    if (tree.span().location().id > max_span_id) {
      fail("generated code bears a span of no input token", tree.to_string());
    }
  });
}

}  // namespace

bool check_derive_output(const host::TokenStream& output, std::uint32_t max_span_id) {
  if (output.is_empty()) fail("derive returned an empty stream");
  const host::TokenTree& first = output[0];
  if (first.is_ident("impl")) {
    check_spans_name_input_tokens(output, max_span_id);
    return true;
  }
  if (!first.is_ident("compile_error")) {
    fail("neither impl blocks nor a compile error", output.to_string());
  }
  const bool shaped = output.size() == 3 && output[1].is_punct('!') &&
                      output[2].is_group(host::Delimiter::Brace) &&
                      output[2].as_group()->stream().size() == 1 &&
                      output[2].as_group()->stream()[0].as_literal() != nullptr;
  if (!shaped) fail("malformed compile error", output.to_string());
  const host::Span span = first.span();
  if (span.id > max_span_id) fail("compile error bears a span of no input token");
  if (output[1].span() != span || output[2].span() != span) {
    fail("compile error tokens disagree on the span");
  }
  return false;
}

void check_reparses(const host::TokenStream& stream, bool compare_spacing) {
  const std::string text = stream.to_string();
  // Like the compiler's, the lexer skips a first line that opens with `#!`
  // and is no inner attribute (a shebang); printed `#` `!` tokens at the very
  // start read as one, so they are lexed after a blank, as they would be
  // anywhere but at the start.
  const bool may_be_shebang = text.rfind("#!", 0) == 0;
  auto again = host::TokenStream::from_str(may_be_shebang ? " " + text : text);
  if (!again) fail("printed tokens do not lex again", text);
  if (!same_tokens(stream, *again, compare_spacing)) {
    fail("printed tokens lex back differently", text + "\n---\n" + again->to_string());
  }
}

}  // namespace fuzz

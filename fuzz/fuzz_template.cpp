// Templates filled on their pre-lexed tokens against the filled text lexed
// whole: a template and up to three values, separated by 0x1F bytes. Both
// must give the same trees (spacing included, every tree bearing the
// builder's span) or both fail with the same message; and the trees a simple
// value is given without lexing must be the lexer's.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/lexer.h"
#include "host/token.h"
#include "host/tree_walk_test_support.h"
#include "loomkit/generate/stream_builder.h"
#include "loomkit/generate/template.h"

namespace {

using host::TokenStream;
using loomkit::generate::StreamBuilder;
using loomkit::generate::Template;

std::vector<std::string_view> split(std::string_view input) {
  std::vector<std::string_view> parts;
  for (std::size_t at = input.find('\x1f'); parts.size() < 3 && at != std::string_view::npos;
       at = input.find('\x1f')) {
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + 1);
  }
  parts.push_back(input);
  return parts;
}

// The trees a simple text is given without lexing are the lexer's.
void check_simple(std::string_view text) {
  const host::lexer::SimpleText kind = host::lexer::simple_text(text);
  if (kind == host::lexer::SimpleText::None) return;
  std::vector<host::TokenTree> made;
  host::lexer::append_simple(text, kind, host::Span::call_site(), made);
  TokenStream stream;
  stream.extend(std::move(made));
  const auto lexed = TokenStream::from_str(text);
  if (!lexed || !fuzz::same_tokens(stream, *lexed, true)) {
    fuzz::fail("a simple text's trees differ from the lexer's", text);
  }
}

void check_template(std::string_view text, const std::vector<std::string_view>& values) {
  const std::string_view none;
  const std::string_view a = values.size() > 0 ? values[0] : none;
  const std::string_view b = values.size() > 1 ? values[1] : none;
  const std::string_view c = values.size() > 2 ? values[2] : none;
  const std::string filled = loomkit::generate::fill(text, {a, b, c});
  const host::Span span = host::Span::call_site_located_at(host::Span{3});
  StreamBuilder got = StreamBuilder::located_at(span);
  const loomkit::Result<void> spliced = got.push_template(Template(text), {a, b, c});
  const auto full = TokenStream::from_str(filled);
  if (bool(full) != bool(spliced)) fuzz::fail("push_template and the lexer disagree", filled);
  if (!full) {
    StreamBuilder parsed;
    if (parsed.push_parsed(filled).error().message() != spliced.error().message()) {
      fuzz::fail("push_template failed with another message", filled);
    }
    return;
  }
  if (!fuzz::same_tokens(got.stream(), *full, true)) {
    fuzz::fail("push_template gave other trees than the lexer", filled);
  }
  if (!host::testing::every_tree_bears(got.stream(), span))
    fuzz::fail("a tree of push_template lost the span", filled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts =
      split(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    for (std::string_view part : parts) check_simple(part);
    check_template(parts[0], std::vector<std::string_view>(parts.begin() + 1, parts.end()));
  } catch (const host::Abort& abort) {
    fuzz::fail("a template aborted", abort.message());
  }
  return 0;
}

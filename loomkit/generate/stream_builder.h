// The one tool every piece of output is assembled with.
//
// Appends to a token stream, token by token or a parsed text at a time, and
// never inserts anything of its own. Infallible operations return the builder
// so that calls chain; the fallible ones return a Result<void>.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/function_ref.h"
#include "loomkit/generate/template.h"

namespace loomkit::generate {

// The tokens a builder makes (parsed text, groups, names, punctuation,
// literals) bear its span: the call site, unless `located_at` gave another.
// Tokens handed in whole (`ident`, `push`, `extend`) keep their own.
class StreamBuilder {
 public:
  StreamBuilder() = default;
  // A builder whose tokens bear `span`: for code about one input token, such
  // as the call that encodes a field, located at the field's type
  // (`host::Span::call_site_located_at`), so that errors point there.
  static StreamBuilder located_at(host::Span span);

  // Every token of `text` as the lexer reads it, or PushParse with an empty
  // span; on failure nothing is appended.
  Result<void> push_parsed(std::string_view text);
  // push_parsed(fill(text.text(), args)), without lexing the template's own
  // text again where its values can be spliced into its tokens.
  Result<void> push_template(const Template& text,
                             std::initializer_list<std::string_view> args = {});
  // As push_template, the tokens bearing `span` as those of `located_at(span)`
  // do: located code appended without a builder of its own in between.
  Result<void> push_template_at(host::Span span, const Template& text,
                                std::initializer_list<std::string_view> args);
  // As push_template and push_template_at, with `token` itself, its span
  // kept, where the placeholders past the last of `args` are
  // (Template::splice); they stand where a word may, as a template's
  // placeholders do to be spliced on tokens. An error quotes the text
  // filled with the token's text.
  Result<void> push_template(const Template& text, std::initializer_list<std::string_view> args,
                             const host::TokenTree& token);
  Result<void> push_template_at(host::Span span, const Template& text,
                                std::initializer_list<std::string_view> args,
                                const host::TokenTree& token);
  // One group holding what `content` appended, in a builder of the same
  // span; on the callback's error the builder is unchanged and the error
  // passes out.
  Result<void> group(host::Delimiter delimiter, FunctionRef<Result<void>(StreamBuilder&)> content);

  StreamBuilder& ident(host::Ident ident);  // keeps its span
  StreamBuilder& ident_str(std::string_view name);
  StreamBuilder& lifetime_str(std::string_view name);     // `'` (Joint) + name
  StreamBuilder& punct(char ch);                          // Alone
  StreamBuilder& puncts(std::string_view chars);          // each Joint, the last too
  StreamBuilder& lit_str(std::string value);              // Literal::string
  StreamBuilder& lit_usize(std::size_t value);            // Literal::usize_unsuffixed
  StreamBuilder& append(StreamBuilder other);             // moves all of its tokens
  StreamBuilder& extend(const host::TokenStream& trees);  // trees keep their spans
  StreamBuilder& push(host::TokenTree tree);

  const host::TokenStream& stream() const { return stream_; }
  host::TokenStream take_stream() && { return std::move(stream_); }

 private:
  Result<void> push_parsed_at(host::Span span, std::string_view text);

  // A token made here, bearing the builder's span.
  template <class Token>
  Token made(Token token) const {
    token.set_span(span_);
    return token;
  }

  host::TokenStream stream_;
  host::Span span_ = host::Span::call_site();
};

}  // namespace loomkit::generate

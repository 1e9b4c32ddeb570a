// Appends tokens to a stream; never inserts anything of its own.
#include "loomkit/generate/stream_builder.h"

#include <utility>
#include <vector>

#include "host/tree_walk.h"

namespace loomkit::generate {

using host::Spacing;
using host::Span;

StreamBuilder StreamBuilder::located_at(Span span) {
  StreamBuilder builder;
  builder.span_ = span;
  return builder;
}

Result<void> StreamBuilder::push_parsed(std::string_view text) {
  return push_parsed_at(span_, text);
}

Result<void> StreamBuilder::push_parsed_at(Span span, std::string_view text) {
  auto parsed = stream_.extend_from_str(text, span);
  if (!parsed) {
    // The error owns a copy of the text, since `text` may view a temporary, as it does when
    // push_template_at passes the result of `fill`.
    return Error::push_parse(std::nullopt, PushParseError{parsed.error(), std::string(text)});
  }
  return {};
}

Result<void> StreamBuilder::push_template(const Template& text,
                                          std::initializer_list<std::string_view> args) {
  return push_template_at(span_, text, args);
}

Result<void> StreamBuilder::push_template_at(Span span, const Template& text,
                                             std::initializer_list<std::string_view> args) {
  // splice returns false before it touches `stream_`, so the text route starts from an unchanged
  // stream. It is taken, for example, when `{}.x` is filled with `0`, because `0.` would lex
  // differently from the two tokens apart.
  if (text.splice(args, span, stream_)) return {};
  return push_parsed_at(span, fill(text.text(), args));
}

namespace {

// What fills the token's placeholders while a template with a token is
// lexed as text: a name no template, value or input writes.
constexpr std::string_view kTokenMarker = "__loomkit_token_";

// `trees` with each identifier `kTokenMarker` replaced by `token`, at any
// depth, the groups rebuilt around it.
host::TokenStream with_token_in_place(const host::TokenStream& trees,
                                      const host::TokenTree& token) {
  // Rebuilds the trees with a stack of streams. For `f(marker)`, `f` goes to the top-level stream,
  // entering the group opens a second stream that receives the token, and leaving wraps that
  // stream in parentheses and pushes the group onto the first.
  struct Replacer {
    const host::TokenTree& token;
    std::vector<host::TokenStream> open;  // the top level, then each group open, innermost last
    std::vector<host::Span> spans;        // of the groups being rebuilt
    void leaf(const host::TokenTree& tree) {
      // The token is copied in with its own span, and a marker that occurs several times is
      // replaced each time.
      open.back().push(tree.is_ident(kTokenMarker) ? token : tree);
    }
    bool enter(const host::TokenTree& tree, const host::Group&) {
      open.emplace_back();
      spans.push_back(tree.span());
      return true;
    }
    void leave(const host::Group& group) {
      host::Group rebuilt(group.delimiter(), std::move(open.back()));
      rebuilt.set_span(spans.back());
      // The finished group's stream must come off the stack before the push below, so that
      // `open.back()` is the enclosing level.
      open.pop_back();
      spans.pop_back();
      open.back().push(std::move(rebuilt));
    }
  };
  Replacer replacer{token, std::vector<host::TokenStream>(1), {}};
  host::walk_trees(trees, replacer);
  // Each group's stream has been popped on leaving it, so the top level is the one left.
  return std::move(replacer.open.front());
}

}  // namespace

Result<void> StreamBuilder::push_template(const Template& text,
                                          std::initializer_list<std::string_view> args,
                                          const host::TokenTree& token) {
  return push_template_at(span_, text, args, token);
}

Result<void> StreamBuilder::push_template_at(Span span, const Template& text,
                                             std::initializer_list<std::string_view> args,
                                             const host::TokenTree& token) {
  if (text.splice(args, span, stream_, &token)) return {};
  // Lexed as text: the token's placeholders hold a marker, then the token.
  std::vector<std::string_view> values(args);
  // The marker takes the index just past the last argument: with two values in `args`, it fills
  // `{2}`.
  values.push_back(kTokenMarker);
  // Lexed into a stream of its own rather than into `stream_`, so the markers are swapped out
  // before anything is appended, and a lexing error leaves the builder as it was.
  auto lexed =
      host::TokenStream::from_str_at(fill(text.text(), values.data(), values.size()), span);
  if (!lexed) {
    // The error quotes the text as written with the token's own text.
    const std::string token_text = token.to_string();
    // Takes the marker's place in the last slot, so the quoted text shows the token. `values`
    // holds views, so `token_text` has to live until `fill` returns.
    values.back() = token_text;
    return Error::push_parse(
        std::nullopt,
        PushParseError{lexed.error(), fill(text.text(), values.data(), values.size())});
  }
  stream_.extend(with_token_in_place(*lexed, token));
  return {};
}

Result<void> StreamBuilder::group(host::Delimiter delimiter,
                                  FunctionRef<Result<void>(StreamBuilder&)> content) {
  StreamBuilder inner = located_at(span_);
  // Returns on the callback's error while the partial content is still in `inner`, before
  // `stream_` is touched.
  KESTRUM_TRY(content(inner));
  host::Group group(delimiter, std::move(inner.stream_));
  group.set_span(span_);
  stream_.push(std::move(group));
  return {};
}

StreamBuilder& StreamBuilder::ident(host::Ident ident) { return push(std::move(ident)); }

StreamBuilder& StreamBuilder::ident_str(std::string_view name) {
  return push(host::Ident(name, span_));
}

StreamBuilder& StreamBuilder::lifetime_str(std::string_view name) {
  host::Ident ident(name, span_);  // validated before anything is appended
  // The name comes without its quote: `a` yields the two tokens of `'a`. Joint spacing ties the
  // quote to the identifier after it.
  return push(made(host::Punct('\'', Spacing::Joint))).push(std::move(ident));
}

StreamBuilder& StreamBuilder::punct(char ch) { return push(made(host::Punct(ch, Spacing::Alone))); }

StreamBuilder& StreamBuilder::puncts(std::string_view chars) {
  // `::` becomes two `:` tokens, not one. The last is Joint as well, so it can combine with
  // punctuation pushed next; use `punct` for a character that stands alone.
  for (char ch : chars) push(made(host::Punct(ch, Spacing::Joint)));
  return *this;
}

StreamBuilder& StreamBuilder::lit_str(std::string value) {
  return push(made(host::Literal::string(value)));
}

StreamBuilder& StreamBuilder::lit_usize(std::size_t value) {
  return push(made(host::Literal::usize_unsuffixed(value)));
}

// The tokens keep the spans they were given in `other`, so code built with `located_at` can be
// appended to a call-site builder and still point at its input token.
StreamBuilder& StreamBuilder::append(StreamBuilder other) {
  stream_.extend(std::move(other.stream_));
  return *this;
}

StreamBuilder& StreamBuilder::extend(const host::TokenStream& trees) {
  stream_.extend(trees);
  return *this;
}

// The single-token methods above end here. No span is set at this point, so a token made by the
// builder must have received its span beforehand, through `made` or the Ident constructor.
StreamBuilder& StreamBuilder::push(host::TokenTree tree) {
  stream_.push(std::move(tree));
  return *this;
}

}  // namespace loomkit::generate

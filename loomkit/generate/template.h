// Text templates of generated code: filled as text, or lexed once and
// filled on tokens.
//
// A derive writes most of its output from a few fixed texts with `{}`
// placeholders. Lexing the filled text at every use is the bulk of its work;
// a Template lexes the fixed text once and StreamBuilder::push_template
// splices the values into a copy of its tokens, giving exactly the tokens
// that lexing the filled text would give.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace loomkit::generate {

// Replaces each `{}` with the next argument and each `{N}` with argument N,
// as Rust's format! counts them: `{N}` does not advance the implicit count.
// Any other brace is copied, so templates write Rust braces as they are:
// `fill("{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;", {P, "x"})`.
// A placeholder past the last argument is left empty.
std::string fill(std::string_view text, std::initializer_list<std::string_view> args);
std::string fill(std::string_view text, const std::string_view* args, std::size_t count);

// A template's text and, when its placeholders can be filled on tokens, its
// tokens with a hole for each placeholder. Immutable once made and holding
// no shared stream, so one instance may serve every thread: templates are
// meant to be function-local statics built from constants.
class Template {
 public:
  // Keeps a view of `text`, which must outlive the template (a constant
  // does). Never throws: a text that does not lex, or whose placeholders sit
  // where a value could change how its neighbours lex (`x{}`, `{}{}`, a
  // placeholder in a literal), is only ever filled as text.
  explicit Template(std::string_view text) noexcept;
  // Out of line, as are the copies: each template is a static of its own,
  // and inline members would be compiled again for every one of them.
  ~Template();
  Template(const Template& other);
  Template& operator=(const Template& other);

  std::string_view text() const { return text_; }

  // Appends the template's tokens filled with `args`, every tree bearing
  // `span`: the very trees `trees.extend_from_str(fill(text(), args), span)`
  // would append. False, with nothing appended, when the template is not on
  // tokens or a value is one whose lexing could depend on its neighbours
  // (only identifiers, integers and `::` paths are spliced): the caller then
  // lexes the filled text.
  //
  // `token`, when given, fills the placeholders past the last of `args`
  // (`{N}`, N being their number) as it is, span included: an identifier
  // that must resolve as the one it copies, such as a local a pattern bound.
  bool splice(std::initializer_list<std::string_view> args, host::Span span,
              host::TokenStream& trees, const host::TokenTree* token = nullptr) const;

  // What the text has right before a placeholder, which decides the values
  // that may fill it without changing how the two lex together.
  enum class Before : std::uint8_t {
    Separator,  // nothing, white space or a delimiter: anything may follow
    Punct,      // a punctuation, which turns Joint before a value's `::`
    Quote,      // the `'` of a lifetime, which takes one identifier
  };

 private:
  struct Piece {
    enum class Kind : std::uint8_t { Leaf, Open, Close, Hole };
    Kind kind;
    host::Delimiter delimiter = host::Delimiter::None;  // Open, Close
    Before before = Before::Separator;                  // Hole
    char after = 0;           // Hole: the punctuation right after it, or 0
    std::uint16_t holes = 0;  // Open: the holes right inside the group

    static Piece leaf(std::uint32_t leaf_index) { return {Kind::Leaf, leaf_index}; }
    static Piece open(host::Delimiter delimiter, std::uint32_t tree_count) {
      Piece piece{Kind::Open, tree_count};
      piece.delimiter = delimiter;
      return piece;
    }
    static Piece close(host::Delimiter delimiter) {
      Piece piece{Kind::Close, 0};
      piece.delimiter = delimiter;
      return piece;
    }
    static Piece hole(Before before, char after, std::uint32_t argument) {
      Piece piece{Kind::Hole, argument};
      piece.before = before;
      piece.after = after;
      return piece;
    }

    // A Leaf's token, in leaves_.
    std::uint32_t leaf_index() const { return (assert(kind == Kind::Leaf), number_); }
    // An Open group's trees, a hole counting as one.
    std::uint32_t tree_count() const { return (assert(kind == Kind::Open), number_); }
    // A Hole's argument.
    std::uint32_t argument() const { return (assert(kind == Kind::Hole), number_); }

   private:
    Piece(Kind kind, std::uint32_t number) : kind(kind), number_(number) {}
    std::uint32_t number_;  // read through the accessor of the kind
  };

  // The deepest group nesting spliced on tokens; deeper templates are
  // filled as text.
  static constexpr std::size_t kMaxDepth = 8;
  // The most arguments spliced on tokens; more are filled as text.
  static constexpr std::size_t kMaxArgs = 8;

  bool build();
  // Whether the token before `hole`, the last piece so far, is the one the
  // text shows right before the placeholder.
  bool follows_its_token(const Piece& hole) const;

  std::string_view text_;
  bool on_tokens_ = false;
  std::size_t top_level_trees_ = 0;  // holes count as one
  std::size_t top_level_holes_ = 0;
  std::vector<Piece> pieces_;
  std::vector<host::TokenTree> leaves_;  // identifiers, punctuation, literals
};

}  // namespace loomkit::generate

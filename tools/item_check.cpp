// What the compiler itself says of a type definition before any derive sees
// it: the item check (tools/item_check.h). The text is lexed by the core's
// own lexer; its trees, with the positions of both ends of every group, are
// laid out flat for a parser of struct, enum and union definitions that
// knows the grammar as far as telling a definition the compiler parses from
// one it refuses, and gives up (lets the input through) beyond that.
#include "tools/item_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "host/lexer.h"
#include "host/operators.h"

namespace kestrum_expand {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The parts joined: one function for every message, rather than a chain of
// string additions inlined at each.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) out += part;
  return out;
}

std::string_view one(const char& ch) { return std::string_view(&ch, 1); }

std::string at_text(host::SourcePosition position) {
  return cat({std::to_string(position.line), ":", std::to_string(position.column)});
}

char closer_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

// ---------------------------------------------------------------------------
// Text to tokens

enum class Kind : std::uint8_t { Ident, Lifetime, Literal, Punct, Group, Doc };

// One token, in a flat list: a group's contents follow it, and `next` skips
// them. Flat, so that neither building nor dropping a deep nesting recurses.
struct Token {
  Kind kind;
  char ch;                // Punct: the character; Group: the opening delimiter; Doc: '!' when inner
  bool joint;             // Punct: another punctuation character follows at once
  std::string_view text;  // Ident, Literal: as written; Lifetime: its name; Punct: ch
  host::SourcePosition at;     // its first character
  host::SourcePosition close;  // Group: its closing delimiter
  std::size_t next;            // the index of the token after it
};

char opening_char(host::Delimiter delimiter) {
  return delimiter == host::Delimiter::Parenthesis ? '('
         : delimiter == host::Delimiter::Bracket   ? '['
                                                   : '{';
}

// The trees of a lexed text as flat tokens: a lifetime's quote and name as
// one, the `#` and `[doc = "..."]` of a doc comment as one (the lexer gives
// them its one position, which no two tokens written apart share).
class Flattener {
 public:
  Flattener(const std::vector<host::SourcePosition>& positions,
            const std::vector<host::SourcePosition>& closes)
      : positions_(positions), closes_(closes) {}

  std::vector<Token> run(const host::TokenStream& stream) {
    std::vector<Token> tokens;
    struct Level {
      const host::TokenTree* at;
      const host::TokenTree* end;
      std::size_t group;  // the group token whose contents these are, or kNone
    };
    std::vector<Level> levels{{stream.begin(), stream.end(), kNone}};
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.at == level.end) {
        if (level.group != kNone) tokens[level.group].next = tokens.size();
        levels.pop_back();
        continue;
      }
      const host::TokenTree& tree = *level.at;
      const std::size_t rest = static_cast<std::size_t>(level.end - level.at);
      Token token{Kind::Punct, 0, false, {}, position(tree), {}, tokens.size() + 1};
      std::size_t taken = 1;
      if (const host::Group* group = tree.as_group()) {
        token.kind = Kind::Group;
        token.ch = opening_char(group->delimiter());
        token.close = closes_[group->span().id - 1];
        tokens.push_back(token);
        ++level.at;
        levels.push_back({group->stream().begin(), group->stream().end(), tokens.size() - 1});
        continue;
      }
      if (const host::Ident* ident = tree.as_ident()) {
        token.kind = Kind::Ident;
        token.text = ident->text();
      } else if (const host::Literal* literal = tree.as_literal()) {
        token.kind = Kind::Literal;
        token.text = literal->text();
      } else if (tree.is_punct('\'') && rest > 1 && level.at[1].as_ident()) {
        token.kind = Kind::Lifetime;
        token.text = level.at[1].as_ident()->text();
        taken = 2;
      } else if (const std::size_t doc = doc_comment(level.at, rest)) {
        token.kind = Kind::Doc;
        token.ch = doc == 3 ? '!' : '/';
        taken = doc;
      } else {
        const host::Punct& punct = *tree.as_punct();
        token.ch = punct.ch();
        token.joint = punct.spacing() == host::Spacing::Joint;
        token.text = host::kOperatorChars.substr(host::kOperatorChars.find(punct.ch()), 1);
      }
      tokens.push_back(token);
      level.at += taken;
    }
    return tokens;
  }

 private:
  host::SourcePosition position(const host::TokenTree& tree) const {
    return positions_[tree.span().id - 1];
  }
  static bool same(host::SourcePosition a, host::SourcePosition b) {
    return a.line == b.line && a.column == b.column;
  }

  // The trees a doc comment became at `at`: 2 for `#[doc]`, 3 for `#![doc]`,
  // 0 when these are no doc comment.
  std::size_t doc_comment(const host::TokenTree* at, std::size_t rest) const {
    if (!at[0].is_punct('#') || rest < 2) return 0;
    const std::size_t bang = at[1].is_punct('!') ? 1 : 0;
    if (rest < 2 + bang || !at[1 + bang].is_group(host::Delimiter::Bracket)) return 0;
    return same(position(at[0]), position(at[1 + bang])) ? 2 + bang : 0;
  }

  const std::vector<host::SourcePosition>& positions_;
  const std::vector<host::SourcePosition>& closes_;
};

// ---------------------------------------------------------------------------
// Tokens to a definition

// Words that name nothing: no type, field or parameter may be called so.
// In byte order, for a binary search: every identifier is looked up.
constexpr std::string_view kKeywords[] = {
    "Self",     "_",      "abstract", "as",     "become",   "box",    "break", "const",
    "continue", "crate",  "do",       "else",   "enum",     "extern", "false", "final",
    "fn",       "for",    "if",       "impl",   "in",       "let",    "loop",  "macro",
    "match",    "mod",    "move",     "mut",    "override", "priv",   "pub",   "ref",
    "return",   "self",   "static",   "struct", "super",    "trait",  "true",  "type",
    "typeof",   "unsafe", "unsized",  "use",    "virtual",  "where",  "while", "yield",
};

bool is_keyword(std::string_view word) {
  // Most names are no keyword by their length or their capital letter.
  if (word.size() < 2 || word.size() > 8) return word == "_";
  if (word[0] < 'a') return word == "Self";
  const std::string_view* const end = kKeywords + sizeof kKeywords / sizeof kKeywords[0];
  const std::string_view* found = std::lower_bound(kKeywords, end, word);
  return found != end && *found == word;
}

// Keywords that start a path.
bool starts_path(std::string_view word) {
  return word == "crate" || word == "self" || word == "Self" || word == "super";
}

// Items that a derive is no attribute of.
bool is_other_item(std::string_view word) {
  for (const std::string_view item : {"fn", "impl", "trait", "type", "const", "static", "mod",
                                      "use", "extern", "unsafe", "async", "macro_rules", "auto"}) {
    if (word == item) return true;
  }
  return false;
}

constexpr char kEmpty[] =
    "the input is empty: a derive takes the definition of a struct, an enum or a union";

// Beyond this nesting of types and bounds the check lets the input through.
constexpr int kMaxDepth = 48;

class ItemChecker {
 public:
  explicit ItemChecker(const std::vector<Token>& tokens) : tokens_(tokens) {}

  ItemCheck run() {
    Cursor top{0, tokens_.size(), kNone};
    if (tokens_.empty()) {
      reject_at(host::SourcePosition{}, kEmpty);
    } else {
      item(top);
    }
    ItemCheck check;
    if (failure_ && !unsure_) {
      check.rejection = std::move(failure_);
    } else {
      check.name = std::move(name_);
    }
    return check;
  }

 private:
  // The sibling tokens [at, end), inside the group token `group` (kNone: the top).
  struct Cursor {
    std::size_t at;
    std::size_t end;
    std::size_t group;
  };

  Cursor inside(std::size_t group) const { return {group + 1, tokens_[group].next, group}; }

  const Token* peek(const Cursor& c, int ahead = 0) const {
    std::size_t at = c.at;
    for (; ahead > 0 && at < c.end; --ahead) at = tokens_[at].next;
    return at < c.end ? &tokens_[at] : nullptr;
  }
  void skip(Cursor& c, int count = 1) const {
    for (; count > 0 && c.at < c.end; --count) c.at = tokens_[c.at].next;
  }
  // skip, for a parse that ends with the token.
  bool take(Cursor& c, int count = 1) const {
    skip(c, count);
    return true;
  }

  static std::string_view text_of(const Token& token) { return token.text; }
  static bool is_punct(const Token* token, char ch) {
    return token && token->kind == Kind::Punct && token->ch == ch;
  }
  bool is_word(const Token* token, std::string_view word) const {
    return token && token->kind == Kind::Ident && text_of(*token) == word;
  }
  static bool is_group(const Token* token, char open) {
    return token && token->kind == Kind::Group && token->ch == open;
  }
  bool is_path_sep(const Cursor& c, int ahead = 0) const {
    const Token* first = peek(c, ahead);
    return is_punct(first, ':') && first->joint && is_punct(peek(c, ahead + 1), ':');
  }
  bool is_single(const Cursor& c, char ch, int ahead = 0) const {
    return is_punct(peek(c, ahead), ch) && !(ch == ':' && is_path_sep(c, ahead));
  }
  bool is_arrow(const Cursor& c) const {
    return is_punct(peek(c), '-') && peek(c)->joint && is_punct(peek(c, 1), '>');
  }
  bool at_end(const Cursor& c) const { return c.at >= c.end; }

  // ---- failures ----

  bool reject_at(host::SourcePosition position, std::string message) {
    if (!failure_ && !unsure_) failure_ = Rejection{std::move(message), position};
    return false;
  }
  bool reject(const Cursor& c, std::string message) {
    return reject_at(where(c), std::move(message));
  }
  bool expected(const Cursor& c, std::string_view what, std::string_view note = {}) {
    return reject(c,
                  cat({"expected ", what, ", found ", found(c), note.empty() ? "" : ": ", note}));
  }
  // As expected, where a type has just ended and no `<` is open: a `>` here
  // is one too many.
  bool expected_after_type(const Cursor& c, std::string_view what) {
    if (is_punct(peek(c), '>'))
      return reject(c, "unmatched angle bracket: no `<` is open for this `>`");
    return expected(c, what);
  }

  // Syntax past what the check knows: the input goes to the derive.
  bool unsure() {
    unsure_ = true;
    return false;
  }

  // Where a message about the cursor's token goes: at the token; at the end
  // of a group, on its closing delimiter; at the end of the input, on its
  // last token, as the compiler puts it.
  host::SourcePosition where(const Cursor& c) const {
    if (const Token* token = peek(c)) return token->at;
    if (c.group != kNone) return tokens_[c.group].close;
    std::size_t last = 0;
    for (std::size_t at = 0; at < tokens_.size(); at = tokens_[at].next) last = at;
    const Token& token = tokens_[last];
    return token.kind == Kind::Group ? token.close : token.at;
  }

  std::string found(const Cursor& c) const {
    const Token* token = peek(c);
    if (!token) {
      if (c.group == kNone) return "the end of the input";
      return cat({"`", one(closer_of(tokens_[c.group].ch)), "`"});
    }
    if (token->kind == Kind::Doc) return "a doc comment";
    if (token->kind == Kind::Group) return cat({"`", one(token->ch), "`"});
    const std::string lifetime =
        token->kind == Kind::Lifetime ? cat({"'", text_of(*token)}) : std::string();
    std::string_view written = token->kind == Kind::Lifetime ? lifetime : text_of(*token);
    std::string shown;
    if (written.size() > 32) {
      std::size_t cut = 32;
      while (cut > 0 && (static_cast<unsigned char>(written[cut]) & 0xC0) == 0x80) --cut;
      shown = cat({written.substr(0, cut), "…"});
    } else {
      shown = std::string(written);
    }
    const bool keyword = token->kind == Kind::Ident && written != "_" && is_keyword(written);
    return cat({keyword ? "the keyword `" : "`", shown, "`"});
  }

  static std::string position_text(host::SourcePosition position) { return at_text(position); }

  // ---- the item ----

  bool item(Cursor& c) {
    if (!outer_attributes(c) || !visibility(c, false)) return false;
    const Token* keyword = peek(c);
    std::string_view kind;
    if (is_word(keyword, "struct") || is_word(keyword, "enum") || is_word(keyword, "union")) {
      kind = text_of(*keyword);
    } else if (keyword && keyword->kind == Kind::Ident && is_other_item(text_of(*keyword))) {
      return reject(c,
                    cat({"`derive` may only be applied to a struct, an enum or a union, not to `",
                         text_of(*keyword), "`"}));
    } else {
      return expected(c, "`struct`, `enum` or `union`");
    }
    skip(c);
    if (!name(c, cat({"the ", kind, "'s name"})) || !generics(c)) return false;
    const bool parsed = kind == "struct" ? structure(c)
                        : kind == "enum" ? enumeration(c)
                                         : union_body(c);
    if (!parsed) return false;
    if (!at_end(c)) {
      return expected(c, cat({"the end of the input after the definition of `", name_, "`"}),
                      "a derive takes one item");
    }
    return true;
  }

  bool outer_attributes(Cursor& c) {
    for (;;) {
      const Token* token = peek(c);
      if (token && token->kind == Kind::Doc) {
        if (token->ch == '!') return inner_attribute(c);
        skip(c);
        continue;
      }
      if (!is_punct(token, '#')) return true;
      if (is_punct(peek(c, 1), '!')) return inner_attribute(c);
      skip(c);
      if (!is_group(peek(c), '[')) return expected(c, "`[` after `#`");
      skip(c);
    }
  }

  bool inner_attribute(const Cursor& c) {
    return reject(c,
                  "an inner attribute or doc comment (`#![...]`, `//!`) is not permitted here: it "
                  "belongs to the module around the type; write `#[...]` or `///`");
  }

  // `pub`, `pub(crate)`, `pub(in path)`; in a tuple field, `pub (u8, u16)`
  // is a public field of a tuple type.
  bool visibility(Cursor& c, bool tuple_field) {
    if (!is_word(peek(c), "pub")) return true;
    skip(c);
    const Token* group = peek(c);
    if (!is_group(group, '(')) return true;
    const Cursor inner = inside(index_of(group));
    const Token* first = peek(inner);
    const bool restriction =
        is_word(first, "in") ||
        ((is_word(first, "crate") || is_word(first, "self") || is_word(first, "super")) &&
         !peek(inner, 1));
    if (restriction) {
      skip(c);
      return true;
    }
    if (tuple_field) return true;
    return reject(c,
                  "incorrect visibility restriction: write `pub(crate)`, `pub(self)`, "
                  "`pub(super)` or `pub(in path)`");
  }

  bool name(Cursor& c, std::string_view what) {
    const Token* token = peek(c);
    if (!token || token->kind != Kind::Ident || is_keyword(text_of(*token)))
      return expected(c, what);
    if (name_.empty()) name_ = std::string(text_of(*token));
    skip(c);
    return true;
  }

  // A word that is a name here (not a keyword), for the messages that name
  // the field or variant they follow.
  std::string_view word_before(const Cursor& c) const { return text_of(tokens_[c.at]); }

  bool structure(Cursor& c) {
    const Token* token = peek(c);
    if (is_word(token, "where")) {
      if (!where_clause(c)) return false;
      token = peek(c);
      if (is_group(token, '{')) return braced_fields(c);
      if (is_punct(token, ';')) return take(c);
      return expected(c, "`{` or `;` after the where clause");
    }
    if (is_group(token, '{')) return braced_fields(c);
    if (is_group(token, '(')) {
      if (!tuple_fields(index_of(token))) return false;
      skip(c);
      if (is_word(peek(c), "where") && !where_clause(c)) return false;
      if (!is_punct(peek(c), ';'))
        return expected(c, "`;` or `where` after the tuple struct's fields");
      skip(c);
      return true;
    }
    if (is_punct(token, ';')) return take(c);
    return expected(c, "`where`, `{`, `(` or `;` after the struct's name");
  }

  bool enumeration(Cursor& c) {
    const bool where = is_word(peek(c), "where");
    if (where && !where_clause(c)) return false;
    const Token* token = peek(c);
    if (!is_group(token, '{')) {
      return expected(
          c, where ? "`{` after the where clause" : "`where` or `{` after the enum's name");
    }
    if (!variants(index_of(token))) return false;
    skip(c);
    return true;
  }

  bool union_body(Cursor& c) {
    const bool where = is_word(peek(c), "where");
    if (where && !where_clause(c)) return false;
    if (!is_group(peek(c), '{')) {
      return expected(
          c, where ? "`{` after the where clause" : "`where` or `{` after the union's name");
    }
    return braced_fields(c);
  }

  std::size_t index_of(const Token* token) const {
    return static_cast<std::size_t>(token - tokens_.data());
  }

  bool braced_fields(Cursor& c) {
    if (!named_fields(index_of(peek(c)))) return false;
    skip(c);
    return true;
  }

  bool named_fields(std::size_t group) {
    Cursor f = inside(group);
    while (!at_end(f)) {
      if (!outer_attributes(f) || !visibility(f, false)) return false;
      const Cursor at_name = f;
      if (!name(f, "a field name")) return false;
      const std::string_view field = word_before(at_name);
      if (!is_single(f, ':')) return expected(f, cat({"`:` after the field `", field, "`"}));
      skip(f);
      if (!type(f, 0)) return false;
      if (is_punct(peek(f), '=')) {  // a default value, which the parser reads (behind a feature)
        skip(f);
        if (!expression(f)) return false;
      }
      if (at_end(f)) break;
      if (!is_punct(peek(f), ','))
        return expected_after_type(f, cat({"`,` or `}` after the field `", field, "`"}));
      skip(f);
    }
    return true;
  }

  bool tuple_fields(std::size_t group) {
    Cursor f = inside(group);
    while (!at_end(f)) {
      if (!outer_attributes(f) || !visibility(f, true) || !type(f, 0)) return false;
      if (at_end(f)) break;
      if (!is_punct(peek(f), ',')) return expected_after_type(f, "`,` or `)` after a field's type");
      skip(f);
    }
    return true;
  }

  bool variants(std::size_t group) {
    Cursor v = inside(group);
    while (!at_end(v)) {
      if (!outer_attributes(v) || !visibility(v, false)) return false;
      const Cursor at_name = v;
      if (!name(v, "a variant's name")) return false;
      const std::string_view variant = word_before(at_name);
      const Token* token = peek(v);
      if (is_group(token, '{') && !named_fields(index_of(token))) return false;
      if (is_group(token, '(') && !tuple_fields(index_of(token))) return false;
      if (is_group(token, '{') || is_group(token, '(')) skip(v);
      if (is_punct(peek(v), '=')) {
        skip(v);
        if (!expression(v)) return false;
      }
      if (at_end(v)) break;
      if (!is_punct(peek(v), ','))
        return expected(v, cat({"`,` or `}` after the variant `", variant, "`"}));
      skip(v);
    }
    return true;
  }

  // An expression up to a `,` outside its own angle brackets (those of a
  // turbofish, `f::<A, B>()`), or to the end of the group.
  bool expression(Cursor& c) {
    if (at_end(c) || is_punct(peek(c), ',')) return expected(c, "an expression");
    int angles = is_punct(peek(c), '<') ? 1 : 0;  // `<T as Tr>::X`
    if (angles) skip(c);
    while (!at_end(c)) {
      const Token* token = peek(c);
      if (is_punct(token, ',') && angles == 0) break;
      if (is_punct(token, '|')) return unsure();  // a closure's parameters
      if (is_path_sep(c) && is_punct(peek(c, 2), '<')) {
        ++angles;
        skip(c, 3);
        continue;
      }
      if (angles > 0 && is_punct(token, '<')) ++angles;
      if (angles > 0 && is_punct(token, '>')) --angles;
      if (angles > 0 && is_arrow(c)) skip(c);  // `->` inside: its `>` closes nothing
      skip(c);
    }
    return true;
  }

  // ---- generics ----

  bool generics(Cursor& c) {
    if (!is_punct(peek(c), '<')) return true;
    const host::SourcePosition open = peek(c)->at;
    skip(c);
    for (;;) {
      if (!outer_attributes(c)) return false;
      const Token* token = peek(c);
      if (is_punct(token, '>')) return take(c);
      std::string_view follow;  // what may come next
      if (token && token->kind == Kind::Lifetime) {
        skip(c);
        follow = "`,`, `:` or `>`";
        if (is_single(c, ':')) {
          skip(c);
          lifetime_bounds(c);
          follow = "`,` or `>`";
        }
      } else if (is_word(token, "const")) {
        skip(c);
        if (!name(c, "the const parameter's name")) return false;
        if (!is_single(c, ':')) return expected(c, "`:` and the const parameter's type");
        skip(c);
        if (!type(c, 0)) return false;
        follow = "`,`, `=` or `>`";
        if (is_punct(peek(c), '=')) {
          skip(c);
          if (!const_argument(c))
            return expected(c, "a const value: a literal, a name or a `{ block }`");
          follow = "`,` or `>`";
        }
      } else if (token && token->kind == Kind::Ident && !is_keyword(text_of(*token))) {
        skip(c);
        follow = "`,`, `:`, `=` or `>`";
        if (is_single(c, ':')) {
          skip(c);
          if (!bounds(c, 0)) return false;
          follow = "`,`, `=` or `>`";
        }
        if (is_punct(peek(c), '=')) {
          skip(c);
          if (!type(c, 0)) return false;
          follow = "`,` or `>`";
        }
      } else {
        return expected(c, "a generic parameter or `>`", unclosed(c, open));
      }
      token = peek(c);
      if (is_punct(token, ',')) {
        skip(c);
        continue;
      }
      if (is_punct(token, '>')) return take(c);
      return expected(c, follow, unclosed(c, open));
    }
  }

  // A note on a list that `<` at `open` opens, when the token where the
  // list stops is one that follows such a list rather than belongs in it:
  // the list was left open, not mistyped.
  std::string unclosed(const Cursor& c, host::SourcePosition open) const {
    const Token* token = peek(c);
    if (token && !is_group(token, '{') && !is_group(token, '(') && !is_punct(token, ';') &&
        !is_word(token, "where")) {
      return {};
    }
    return cat({"the `<` at ", position_text(open), " is never closed"});
  }

  void lifetime_bounds(Cursor& c) const {
    while (peek(c) && peek(c)->kind == Kind::Lifetime) {
      skip(c);
      if (!is_punct(peek(c), '+')) return;
      skip(c);
    }
  }

  // `3`, `-1`, `N`, `{ N + 1 }`, `true`.
  bool const_argument(Cursor& c) const {
    const Token* token = peek(c);
    if (is_punct(token, '-') && peek(c, 1) && peek(c, 1)->kind == Kind::Literal) return take(c, 2);
    if (token && (token->kind == Kind::Literal || is_group(token, '{') ||
                  (token->kind == Kind::Ident && !is_keyword(text_of(*token))) ||
                  is_word(token, "true") || is_word(token, "false"))) {
      skip(c);
      return true;
    }
    return false;
  }

  // `where T: Tr, 'a: 'b, for<'x> &'x T: Tr,` up to the body.
  bool where_clause(Cursor& c) {
    skip(c);  // `where`
    for (;;) {
      const Token* token = peek(c);
      if (!token || is_group(token, '{') || is_punct(token, ';')) return true;
      if (token->kind == Kind::Lifetime) {
        skip(c);
        if (!is_single(c, ':')) return expected(c, "`:` after the lifetime in the where clause");
        skip(c);
        lifetime_bounds(c);
      } else {
        if (is_word(token, "for") && !for_lifetimes(c)) return false;
        if (!type(c, 0)) return false;
        if (is_punct(peek(c), '=')) return unsure();  // `T = U`, behind a feature
        if (!is_single(c, ':')) return expected(c, "`:` and bounds in the where clause");
        skip(c);
        if (!bounds(c, 0)) return false;
      }
      token = peek(c);
      if (!token || is_group(token, '{') || is_punct(token, ';')) return true;
      if (!is_punct(token, ','))
        return expected(c, "`,` or the body after the where clause's bound");
      skip(c);
    }
  }

  // `for<'a, 'b>`, from the `for`.
  bool for_lifetimes(Cursor& c) {
    skip(c);
    if (!is_punct(peek(c), '<')) return expected(c, "`<` after `for`");
    skip(c);
    for (;;) {
      if (!outer_attributes(c)) return false;
      if (is_punct(peek(c), '>')) return take(c);
      if (!peek(c) || peek(c)->kind != Kind::Lifetime) return expected(c, "a lifetime or `>`");
      skip(c);
      if (is_single(c, ':')) {
        skip(c);
        lifetime_bounds(c);
      }
      if (is_punct(peek(c), '>')) return take(c);
      if (!is_punct(peek(c), ',')) return expected(c, "`,` or `>`");
      skip(c);
    }
  }

  // ---- types ----

  bool type(Cursor& c, int depth) {
    if (depth > kMaxDepth) return unsure();
    const Token* token = peek(c);
    if (!token) return expected(c, "a type");
    switch (token->kind) {
      case Kind::Group:
        if (is_group(token, '(') && !types_in(index_of(token), depth)) return false;
        if (is_group(token, '[') && !array(index_of(token), depth)) return false;
        if (is_group(token, '{')) return expected(c, "a type");
        skip(c);
        break;
      case Kind::Punct:
        switch (token->ch) {
          case '!':
            skip(c);
            return true;
          case '&':
            while (is_punct(peek(c), '&')) skip(c);
            if (peek(c) && peek(c)->kind == Kind::Lifetime) skip(c);
            if (is_word(peek(c), "mut")) skip(c);
            return type(c, depth + 1);
          case '*':
            skip(c);
            if (!is_word(peek(c), "const") && !is_word(peek(c), "mut")) {
              return expected(c, "`mut` or `const` after the `*` of a pointer type");
            }
            skip(c);
            return type(c, depth + 1);
          case '<':
          case ':':
            if (token->ch == ':' && !is_path_sep(c)) return expected(c, "a type");
            if (!path(c, depth)) return false;
            break;
          case '?':
            return unsure();
          default:
            return expected(c, "a type");
        }
        break;
      case Kind::Lifetime:
        if (is_punct(peek(c, 1), '+')) return unsure();  // `'a + Tr`, an old form of trait object
        return expected(c, "a type");
      case Kind::Literal:
      case Kind::Doc:
        return expected(c, "a type");
      case Kind::Ident: {
        const std::string_view word = text_of(*token);
        if (word == "fn" || word == "unsafe" || word == "extern") return function(c, depth);
        if (word == "for") {
          if (!for_lifetimes(c)) return false;
          const Token* next = peek(c);
          if (is_word(next, "fn") || is_word(next, "unsafe") || is_word(next, "extern")) {
            return function(c, depth);
          }
          return bounds(c, depth + 1);
        }
        if (word == "impl" || word == "dyn") {
          skip(c);
          return bounds(c, depth + 1);
        }
        if (word == "typeof") return unsure();
        if (word != "_" && is_keyword(word) && !starts_path(word)) return expected(c, "a type");
        if (word == "_") {
          skip(c);
          return true;
        }
        if (!path(c, depth)) return false;
        break;
      }
    }
    // `Tr + Send`: bounds in a type's place, which the parser reads.
    if (is_punct(peek(c), '+')) {
      skip(c);
      return bounds(c, depth + 1);
    }
    return true;
  }

  // `()`, `(u8,)`, `(A, B)`, `(dyn A + B)`.
  bool types_in(std::size_t group, int depth) {
    Cursor t = inside(group);
    while (!at_end(t)) {
      if (!type(t, depth + 1)) return false;
      if (at_end(t)) break;
      if (!is_punct(peek(t), ',')) return expected_after_type(t, "`,` or `)` in the tuple type");
      skip(t);
    }
    return true;
  }

  // `[T]`, `[T; N]`.
  bool array(std::size_t group, int depth) {
    Cursor t = inside(group);
    if (!type(t, depth + 1)) return false;
    if (at_end(t)) return true;
    if (!is_punct(peek(t), ';')) return expected_after_type(t, "`;` or `]` after the element type");
    skip(t);
    if (at_end(t)) return expected(t, "the array's length");
    return true;
  }

  // `fn(u8) -> u8`, `unsafe extern "C" fn()`.
  bool function(Cursor& c, int depth) {
    if (is_word(peek(c), "unsafe")) skip(c);
    if (is_word(peek(c), "extern")) {
      skip(c);
      if (peek(c) && peek(c)->kind == Kind::Literal) skip(c);
    }
    if (!is_word(peek(c), "fn")) return expected(c, "`fn`");
    skip(c);
    if (!is_group(peek(c), '(')) return expected(c, "`(` after `fn`");
    skip(c);
    if (!is_arrow(c)) return true;
    skip(c, 2);
    return type(c, depth + 1);
  }

  // `a::B<T>`, `::a::b`, `<T as Tr>::A`, `Fn(u8) -> u8`, `m!(...)`.
  bool path(Cursor& c, int depth) {
    if (depth > kMaxDepth) return unsure();
    if (is_punct(peek(c), '<')) {
      skip(c);
      if (!type(c, depth + 1)) return false;
      if (is_word(peek(c), "as")) {
        skip(c);
        if (!path(c, depth + 1)) return false;
      }
      if (!is_punct(peek(c), '>')) return expected(c, "`as` or `>` in the qualified path");
      skip(c);
      if (!is_path_sep(c)) return expected(c, "`::` after the qualified path's `>`");
    }
    if (is_path_sep(c)) skip(c, 2);
    for (;;) {
      const Token* token = peek(c);
      if (!token || token->kind != Kind::Ident) return expected(c, "a name in the path");
      const std::string_view word = text_of(*token);
      if (is_keyword(word) && !starts_path(word)) return expected(c, "a name in the path");
      skip(c);
      if (is_punct(peek(c), '<') || (is_path_sep(c) && is_punct(peek(c, 2), '<'))) {
        const host::SourcePosition open = is_punct(peek(c), '<') ? peek(c)->at : peek(c, 2)->at;
        skip(c, is_punct(peek(c), '<') ? 1 : 3);
        if (!generic_arguments(c, depth + 1, open)) return false;
      } else if (is_group(peek(c), '(')) {
        skip(c);
        if (is_arrow(c)) {
          skip(c, 2);
          if (!type(c, depth + 1)) return false;
        }
      }
      if (!is_path_sep(c)) break;
      skip(c, 2);
    }
    if (is_punct(peek(c), '!') && peek(c, 1) && peek(c, 1)->kind == Kind::Group) skip(c, 2);
    return true;
  }

  // `<u8, 'a, 3, { N }, Item = T, Item: Bound>`, after the `<` at `open`.
  bool generic_arguments(Cursor& c, int depth, host::SourcePosition open) {
    for (;;) {
      const Token* token = peek(c);
      if (is_punct(token, '>')) return take(c);
      if (!token) return expected(c, "a type or `>`", unclosed(c, open));
      const bool binding =
          token->kind == Kind::Ident && (is_punct(peek(c, 1), '=') || is_single(c, ':', 1));
      if (token->kind == Kind::Lifetime) {
        skip(c);
        if (is_punct(peek(c), '+')) return unsure();  // `Box<'a + Tr>`
      } else if (binding) {
        skip(c);
        const bool equals = is_punct(peek(c), '=');
        skip(c);
        if (equals && !const_argument_first(c) && !type(c, depth + 1)) return false;
        if (!equals && !bounds(c, depth + 1)) return false;
      } else if (!const_argument_first(c)) {
        if (!type(c, depth + 1)) return false;
        if (is_punct(peek(c), '=') || is_single(c, ':')) return unsure();  // `Assoc<'a> = T`
      }
      token = peek(c);
      if (is_punct(token, ',')) {
        skip(c);
        continue;
      }
      if (is_punct(token, '>')) return take(c);
      return expected(c, "`,` or `>`", unclosed(c, open));
    }
  }

  // A literal, a `-` literal, a `{ block }`, `true` or `false` as a generic
  // argument, consumed; false (nothing consumed) for anything else.
  bool const_argument_first(Cursor& c) const {
    const Token* token = peek(c);
    if (is_punct(token, '-') && peek(c, 1) && peek(c, 1)->kind == Kind::Literal) return take(c, 2);
    if (token && (token->kind == Kind::Literal || is_group(token, '{') || is_word(token, "true") ||
                  is_word(token, "false"))) {
      skip(c);
      return true;
    }
    return false;
  }

  // `Tr + 'a + ?Sized + for<'x> Fn(&'x u8) + (Tr)`, which may be empty and
  // end in a `+`.
  bool bounds(Cursor& c, int depth) {
    if (depth > kMaxDepth) return unsure();
    for (;;) {
      const Token* token = peek(c);
      if (token && token->kind == Kind::Lifetime) {
        skip(c);
      } else if (is_group(token, '(')) {
        skip(c);
      } else if (is_punct(token, '?') || is_punct(token, '~') || is_path_sep(c) ||
                 (token && token->kind == Kind::Ident &&
                  (!is_keyword(text_of(*token)) || starts_path(text_of(*token)) ||
                   is_word(token, "for") || is_word(token, "const")))) {
        if (is_punct(token, '?') || is_punct(token, '~')) skip(c);
        if (is_word(peek(c), "const") || is_word(peek(c), "async")) skip(c);
        if (is_word(peek(c), "for") && !for_lifetimes(c)) return false;
        if (is_word(peek(c), "use") && is_punct(peek(c, 1), '<')) {
          const host::SourcePosition open = peek(c, 1)->at;
          skip(c, 2);
          if (!generic_arguments(c, depth + 1, open)) return false;
        } else if (!path(c, depth + 1)) {
          return false;
        }
      } else {
        return true;  // none here: an empty list, or one that ends in `+`
      }
      if (!is_punct(peek(c), '+')) return true;
      skip(c);
    }
  }

  const std::vector<Token>& tokens_;
  std::string name_;
  std::optional<Rejection> failure_;
  bool unsure_ = false;
};

}  // namespace

ItemCheck check_item(const host::TokenStream& tokens,
                     const std::vector<host::SourcePosition>& positions,
                     const std::vector<host::SourcePosition>& closes) {
  const std::vector<Token> flat = Flattener(positions, closes).run(tokens);
  return ItemChecker(flat).run();
}

ItemCheck check_item(std::string_view source) {
  std::vector<host::SourcePosition> positions;
  std::vector<host::SourcePosition> closes;
  auto stream = host::lexer::lex_with_positions(source, 1, positions, closes);
  if (!stream) return {};  // not met: the core's lexer took the text
  return check_item(*stream, positions, closes);
}

}  // namespace kestrum_expand

/*
 * Builds a model, a flat table of shapes that refer to each other by index, from the token streams
 * of Rust definitions and one root type. Builder resolves the root first, then works through a
 * queue of structs and enums whose fields are still open; resolving those fields can queue more.
 * Types are looked up by a key before a shape is added, which lets recursive definitions end. The
 * first failure stops the build and comes back as a Problem, with a source position where one is
 * known. The functions at the end read a finished model: they write a type's name and work out
 * which shapes have a fixed size.
 */
#include "format_model/model.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

#include "loomkit/parse/parse.h"

namespace format_model {
namespace {

using host::TokenStream;
using host::TokenTree;
using loomkit::parse::Parse;

// How the arguments and parts of a runtime type become a shape. Several names can share a form,
// and make_builtin has one case for each.
enum class Form {
  Unsigned,
  Signed,
  NonZeroUnsigned,
  NonZeroSigned,
  Float32,
  Float64,
  Bool,
  Char,
  Nothing,
  Text,
  OsText,
  CText,
  Sequence,
  Set,
  Map,
  Option,
  Pointer,
  Transparent,
  Wrapper,
  Range,
  Result,
  Bound,
  Duration,
  SystemTime,
  Ipv4,
  Ipv6,
  IpAddr,
  SocketV4,
  SocketV6,
  SocketAddr,
  Framed,
};

// A row of the table of runtime types, filled from builtin_types.def.
struct Builtin {
  std::string_view name;
  Form form;
  // Its meaning depends on the form: the width in bits for integers, the number of octets for Ipv4
  // and Ipv6, and the RangeForm for ranges. make_builtin does not read it for the others.
  int parameter;
};

constexpr Builtin kBuiltins[] = {
#define FORMAT_BUILTIN(name, form, parameter) {#name, Form::form, parameter},
#include "format_model/builtin_types.def"
};

// Matches the bare name, without any path. Null means the runtime has no such type, and
// resolve_path then reports the name as unknown.
const Builtin* find_builtin(std::string_view name) {
  for (const Builtin& builtin : kBuiltins) {
    if (builtin.name == name) return &builtin;
  }
  return nullptr;
}

// The type arguments each form takes: the most, and the fewest when a
// trailing one may be left out (the hasher of a HashMap).
struct Arity {
  std::size_t fewest;
  std::size_t most;
};

Arity arity_of(const Builtin& builtin) {
  switch (builtin.form) {
    case Form::Sequence:
    case Form::Option:
    case Form::Pointer:
    case Form::Transparent:
    case Form::Wrapper:
    case Form::Range:
    case Form::Bound:
    case Form::Framed:
      return {1, 1};
    case Form::Set:
      // The optional second argument is the hasher, which has no bytes; so is the third of a
      // HashMap below.
      return {1, builtin.name == "HashSet" ? 2u : 1u};
    case Form::Map:
      return {2, builtin.name == "HashMap" ? 3u : 2u};
    case Form::Result:
      return {2, 2};
    case Form::Nothing:
      // PhantomData writes nothing whatever its arguments are, so any number of them passes.
      return {0, builtin.name == "PhantomData" ? SIZE_MAX : 0};
    default:
      return {0, 0};
  }
}

// The most shapes one model holds: a generic type that holds itself with
// ever larger arguments (`S<T>` holding `S<Vec<T>>`) would grow without end.
constexpr std::size_t kShapeLimit = 1 << 16;

// A resolved generic argument: a type by its shape, or a constant by its value. It is also what
// resolving a type returns, so that `unsized` can reach the pointer or reference around it.
struct Arg {
  bool is_const = false;
  ShapeId shape = 0;
  bool unsized = false;  // `str`, `[T]`: behind a pointer, what the pointer is
  // Read when is_const is set; otherwise `shape` holds the answer.
  std::uint64_t value = 0;
};

struct Binding {
  std::string name;
  Arg arg;
};

// What the names of a definition stand for while its fields are resolved.
struct Env {
  std::vector<Binding> bindings;
  // The shape that `Self` stands for. It is absent while the root type, an alias or a parameter's
  // default is resolved.
  std::optional<ShapeId> self;
};

// A type instance whose fields are still to be resolved.
struct Pending {
  // Points into parses_, which owns the parse for as long as the Builder lives.
  const Parse* item;
  Env env;
  ShapeId shape;
};

// Part of a token stream, with `end` exclusive. It does not own the stream, which has to outlive
// it, and its indexes count from the start of the stream rather than from `begin`.
struct Range {
  const TokenStream* stream;
  std::size_t begin;
  std::size_t end;

  bool empty() const { return begin >= end; }
  const TokenTree& operator[](std::size_t i) const { return (*stream)[i]; }
};

// Holds the state of one build: the growing model, the keys of the shapes already made and the
// queue of types to fill. build moves the model out at the end, so a Builder serves for one call.
class Builder {
 public:
  Builder(const std::vector<SourceItem>& items, const std::vector<host::SourcePosition>& positions)
      : items_(items), positions_(positions) {
    // The impls are gathered before anything is resolved, because a definition can come ahead of
    // the impl that rules it out.
    for (const SourceItem& item : items) {
      if (item.keyword == "impl") note_hand_written(item.tokens);
    }
  }

  // The root is resolved before the queue is touched, and the fields are filled in the order their
  // types were met. The root need not be shape 0: for `Vec<u8>` the element is added first, so the
  // Vec is shape 1.
  host::Expected<Model, Problem> build(const TokenStream& root) {
    auto resolved = resolve(Range{&root, 0, root.size()}, Env{}, 0);
    if (!resolved) return std::move(resolved).error();
    model_.root = resolved->shape;
    // fill can append to the queue, so the entry is moved out and popped before it is used. The
    // loop ends because a type already known is not queued again and the number of shapes is
    // limited.
    while (!pending_.empty()) {
      Pending next = std::move(pending_.front());
      pending_.pop_front();
      if (auto filled = fill(next); !filled) return std::move(filled).error();
    }
    return std::move(model_);
  }

 private:
  using Resolved = host::Expected<Arg, Problem>;

  // `at` is the token to blame. With null, or with a token that has no entry in the position
  // table, the Problem carries just its message.
  Problem problem(std::string message, const TokenTree* at = nullptr) const {
    Problem out{std::move(message), std::nullopt};
    if (at != nullptr) {
      const std::uint32_t id = at->span().location().id;
      // Location ids count from 1, so id 1 is positions_[0]. An id of 0 or one past the table
      // leaves the position unset.
      if (id >= 1 && id - 1 < positions_.size()) out.position = positions_[id - 1];
    }
    return out;
  }

  static std::string text_of(Range range) {
    return host::to_string(&range[range.begin], &range[range.begin] + (range.end - range.begin));
  }

  // Appends a shape and returns its index. An empty key leaves the shape out of the lookup. The
  // vector may move its contents as it grows, so a reference to a shape must not be held across a
  // call that can reach this one.
  host::Expected<ShapeId, Problem> add(std::string key, Shape shape, const TokenTree* at) {
    // Stops types that grow on each step. With `S<T>` holding `S<Vec<T>>` the keys differ each
    // time, so looking up known instances would not end it.
    if (model_.shapes.size() >= kShapeLimit) {
      return problem("the types make more than " + std::to_string(kShapeLimit) +
                         " distinct instances: a generic type holds itself with ever larger "
                         "arguments",
                     at);
    }
    const ShapeId id = static_cast<ShapeId>(model_.shapes.size());
    model_.shapes.push_back(std::move(shape));
    if (!key.empty()) instances_.emplace(std::move(key), id);
    return id;
  }

  std::optional<ShapeId> known(const std::string& key) const {
    auto found = instances_.find(key);
    if (found == instances_.end()) return std::nullopt;
    return found->second;
  }

  // Splits [begin, end) at the commas outside angle brackets; a trailing
  // comma gives no empty part.
  static std::vector<Range> split_commas(Range range) {
    std::vector<Range> parts;
    // Angle brackets are loose tokens, unlike the other brackets, which arrive as groups. So `u8,
    // Map<K, V>,` needs this count to give two parts rather than three.
    int angle = 0;
    std::size_t start = range.begin;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const TokenTree& tree = range[i];
      if (tree.is_punct('<')) ++angle;
      // The `>` of a `->` closes nothing, as in `fn(u8) -> u8`.
      if (tree.is_punct('>') && angle > 0 && !(i > 0 && range[i - 1].is_punct('-'))) --angle;
      if (tree.is_punct(',') && angle == 0) {
        parts.push_back(Range{range.stream, start, i});
        start = i + 1;
      }
    }
    if (start < range.end) parts.push_back(Range{range.stream, start, range.end});
    return parts;
  }

  static bool ends_with_comma(Range range) {
    return !range.empty() && range[range.end - 1].is_punct(',');
  }

  // Turns the tokens of one type into a shape, choosing by the first token: a reference, a group
  // in brackets, or a path. `env` gives the meaning of generic parameters and of `Self`; `depth`
  // grows with each level of types, so that the recursion is bounded.
  Resolved resolve(Range range, const Env& env, std::uint32_t depth) {
    if (range.empty()) return problem("expected a type");
    const TokenTree& first = range[range.begin];
    // This also ends an alias that leads back to itself, since resolving an alias body adds a
    // level without adding a shape that could be found again.
    if (depth >= kTypeNestingLimit) {
      return problem("types nest deeper than the inspector's limit of " +
                         std::to_string(kTypeNestingLimit) + " levels",
                     &first);
    }
    if (first.is_punct('&')) return resolve_reference(range, env, depth);
    if (first.as_group() && range.end == range.begin + 1) {
      const host::Group& group = *first.as_group();
      const TokenStream& inner = group.stream();
      Range contents{&inner, 0, inner.size()};
      if (group.delimiter() == host::Delimiter::Parenthesis) {
        return resolve_tuple(contents, env, depth, &first);
      }
      if (group.delimiter() == host::Delimiter::Bracket) {
        return resolve_array(contents, env, depth, &first);
      }
      // An invisible group stands for its contents, so it is opened and resolved as if the
      // delimiters were not there.
      if (group.delimiter() == host::Delimiter::None) return resolve(contents, env, depth + 1);
    }
    if (first.as_ident() || first.is_punct(':')) return resolve_path(range, env, depth);
    return problem("`" + text_of(range) + "` is no type whose bytes the runtime defines", &first);
  }

  // `&'a T`, `&mut T`: the value itself; `&[u8]` borrows its bytes, at the
  // level it is at.
  Resolved resolve_reference(Range range, const Env& env, std::uint32_t depth) {
    std::size_t i = range.begin + 1;
    // A lifetime is two tokens, the quote and its name, hence the step of two. In `&'a mut T` the
    // type begins after four tokens.
    if (i < range.end && range[i].is_punct('\'')) i += 2;
    if (i < range.end && range[i].is_ident("mut")) ++i;
    auto inner = resolve(Range{range.stream, i, range.end}, env, depth + 1);
    if (!inner) return inner;
    const Shape& shape = model_[inner->shape];
    if (inner->unsized && shape.kind == ShapeKind::Sequence && shape.nested) {
      // The slice's shape is shared with other uses, so a copy is changed rather than the
      // original. The copy also has to exist before add, which may move the shapes that `shape`
      // refers to.
      Shape borrowed = shape;
      borrowed.nested = false;
      auto id =
          add("&[" + std::to_string(shape.element) + "]", std::move(borrowed), &range[range.begin]);
      if (!id) return std::move(id).error();
      return Arg{false, *id, false, 0};
    }
    inner->unsized = false;
    return inner;
  }

  Resolved resolve_tuple(Range contents, const Env& env, std::uint32_t depth, const TokenTree* at) {
    std::vector<Range> parts = split_commas(contents);
    // `(T)` is T in parentheses, while the comma in `(T,)` makes a tuple of one.
    if (parts.size() == 1 && !ends_with_comma(contents)) return resolve(parts[0], env, depth + 1);
    if (parts.empty()) return nothing("()", "()", at);
    Shape tuple;
    tuple.kind = ShapeKind::Tuple;
    std::string key = "(";
    for (const Range& part : parts) {
      auto element = resolve(part, env, depth + 1);
      if (!element) return element;
      tuple.fields.push_back(Field{std::to_string(tuple.fields.size()), element->shape});
      // Keys are made from shape ids, not from source text, so a tuple written through an alias
      // finds the same shape as one written out. With shapes 3 and 4 inside, the key is `(3,4,)`.
      key += std::to_string(element->shape) + ",";
    }
    tuple.type_name = "tuple";
    return shape_for(key + ")", std::move(tuple), at);
  }

  Resolved resolve_array(Range contents, const Env& env, std::uint32_t depth, const TokenTree* at) {
    // Finds the `;` that parts the element from the length. When there is none, the position stays
    // at the end and the brackets are a slice.
    std::size_t semicolon = contents.end;
    for (std::size_t i = contents.begin; i < contents.end; ++i) {
      if (contents[i].is_punct(';')) {
        semicolon = i;
        break;
      }
    }
    auto element = resolve(Range{contents.stream, contents.begin, semicolon}, env, depth + 1);
    if (!element) return element;
    Shape shape;
    shape.element = element->shape;
    shape.type_name = "array";
    if (semicolon == contents.end) {  // `[T]`: a slice, as a Vec writes it
      shape.kind = ShapeKind::Sequence;
      shape.nested = true;
      shape.type_name = "slice";
      auto id = shape_for("[" + std::to_string(element->shape) + "]", std::move(shape), at);
      // Tells the Box or reference around the slice that it adds nothing of its own. It is set on
      // the returned Arg, not on the shape, so a known slice is marked as well.
      if (id) id->unsized = true;
      return id;
    }
    auto length = const_value(Range{contents.stream, semicolon + 1, contents.end}, env);
    if (!length) return std::move(length).error();
    shape.kind = ShapeKind::Array;
    shape.length = *length;
    // The length is part of the key: `[u8; 4]` and `[u8; 5]` are two shapes, and with u8 as shape
    // 0 the first has the key `[0;4]`.
    return shape_for("[" + std::to_string(element->shape) + ";" + std::to_string(*length) + "]",
                     std::move(shape), at);
  }

  // An array's length or a const argument: an integer literal, possibly in
  // braces, or a const parameter.
  host::Expected<std::uint64_t, Problem> const_value(Range range, const Env& env) {
    if (range.end == range.begin + 1) {
      const TokenTree& tree = range[range.begin];
      // Braces around the constant, as in `{ 4 }`, are removed by resolving what is inside them.
      if (const host::Group* group = tree.as_group();
          group && group->delimiter() == host::Delimiter::Brace) {
        const TokenStream& inner = group->stream();
        return const_value(Range{&inner, 0, inner.size()}, env);
      }
      if (const host::Literal* literal = tree.as_literal()) {
        std::uint64_t value = 0;
        bool digits = false;
        // Underscores are passed over and a type suffix ends the number: `1_000` gives 1000 and
        // `4usize` gives 4.
        for (char c : literal->text()) {
          if (c == '_') continue;
          if (c < '0' || c > '9') break;
          if (value > (UINT64_MAX - 9) / 10) break;
          value = value * 10 + static_cast<std::uint64_t>(c - '0');
          digits = true;
        }
        if (digits) return value;
      }
      if (const host::Ident* ident = tree.as_ident()) {
        // Type parameters of the same name do not count here; the binding has to be a constant.
        for (const Binding& binding : env.bindings) {
          if (binding.name == ident->text() && binding.arg.is_const) return binding.arg.value;
        }
      }
    }
    return problem(
        "the length `" + text_of(range) + "` is neither an integer nor a const parameter",
        range.empty() ? nullptr : &range[range.begin]);
  }

  // Types that write no bytes. The key holds the text alone, so `PhantomData<A>` and
  // `PhantomData<B>` share one shape.
  Resolved nothing(std::string text, std::string type_name, const TokenTree* at) {
    Shape shape;
    shape.kind = ShapeKind::Nothing;
    shape.name = text;
    shape.type_name = std::move(type_name);
    return shape_for("nothing:" + text, std::move(shape), at);
  }

  // Finds the shape under its key or adds it. On a hit the shape passed in is dropped, so the key
  // has to cover whatever sets two shapes apart.
  Resolved shape_for(const std::string& key, Shape shape, const TokenTree* at) {
    if (auto id = known(key)) return Arg{false, *id, false, 0};
    auto id = add(key, std::move(shape), at);
    if (!id) return std::move(id).error();
    return Arg{false, *id, false, 0};
  }

  // The path's last segment and its generic arguments.
  struct Path {
    // Points at the segment's token in the stream that was read, so it is valid no longer than
    // that stream.
    const TokenTree* name = nullptr;
    std::size_t segments = 0;
    std::optional<Range> args;
  };

  // Reads `a::b<X>::C<Y>` and keeps `C` and `Y`. What comes before the last segment is checked for
  // form but does not take part in finding the type.
  host::Expected<Path, Problem> read_path(Range range) {
    Path path;
    std::size_t i = range.begin;
    auto at_double_colon = [&](std::size_t j) {
      return j + 1 < range.end && range[j].is_punct(':') && range[j + 1].is_punct(':');
    };
    // A path may begin with `::`.
    if (at_double_colon(i)) i += 2;
    while (i < range.end) {
      if (!range[i].as_ident()) break;
      path.name = &range[i];
      // Arguments belong to one segment, so those of an earlier segment are dropped when the next
      // begins.
      path.args.reset();
      ++path.segments;
      ++i;
      // The `::<` form: the colons are skipped so that `Vec::<u8>` reads like `Vec<u8>`.
      if (at_double_colon(i) && i + 2 < range.end && range[i + 2].is_punct('<')) i += 2;
      if (i < range.end && range[i].is_punct('<')) {
        const std::size_t open = i;
        int angle = 0;
        for (; i < range.end; ++i) {
          if (range[i].is_punct('<')) ++angle;
          // Stops at the `>` that matches the first `<`. The test for `->` comes first so that
          // such a `>` does not lower the count.
          if (range[i].is_punct('>') && !range[i - 1].is_punct('-') && --angle == 0) break;
        }
        if (i >= range.end)
          return problem("unclosed `<` in `" + text_of(range) + "`", &range[open]);
        path.args = Range{range.stream, open + 1, i};
        ++i;
      }
      if (!at_double_colon(i)) break;
      i += 2;
    }
    // The path has to use up the whole range, so tokens left over after the last segment make this
    // no path.
    if (path.name == nullptr || i != range.end) {
      return problem("`" + text_of(range) + "` is no type whose bytes the runtime defines",
                     &range[range.begin]);
    }
    return path;
  }

  // The arguments of a path, lifetimes left out; those from `resolved` on
  // (a hasher, PhantomData's) are counted but not read.
  host::Expected<std::vector<Arg>, Problem> read_args(const Path& path, const Env& env,
                                                      std::uint32_t depth, std::size_t resolved) {
    // Empty when the path has no angle brackets, which later reads the same as `<>`.
    std::vector<Arg> args;
    if (!path.args) return args;
    for (const Range& part : split_commas(*path.args)) {
      const TokenTree& first = part[part.begin];
      if (first.is_punct('\'')) continue;
      // Stands in for an argument that is counted but not looked up, so a hasher the input does
      // not define is no error. For `HashMap<K, V, S>` the third entry is one of these.
      if (args.size() >= resolved) {
        args.push_back(Arg{});
        continue;
      }
      // A literal or a braced part can be nothing but a constant. A lone name could be either, so
      // the bindings decide: `N` is read as a value when it is bound to one and resolved as a type
      // otherwise.
      const bool literal = first.as_literal() || first.is_group(host::Delimiter::Brace);
      const host::Ident* ident = first.as_ident();
      bool const_param = false;
      if (ident && part.end == part.begin + 1) {
        for (const Binding& binding : env.bindings) {
          if (binding.name == ident->text()) const_param = binding.arg.is_const;
        }
      }
      if (literal || const_param) {
        auto value = const_value(part, env);
        if (!value) return std::move(value).error();
        args.push_back(Arg{true, 0, false, *value});
        continue;
      }
      auto arg = resolve(part, env, depth + 1);
      if (!arg) return std::move(arg).error();
      args.push_back(*arg);
    }
    return args;
  }

  // Looks a name up in order of scope: `Self`, the generic parameters, the input's definitions,
  // then the runtime's table. An input type named `Duration` therefore hides the runtime's one.
  Resolved resolve_path(Range range, const Env& env, std::uint32_t depth) {
    auto path = read_path(range);
    if (!path) return std::move(path).error();
    const std::string& name = path->name->as_ident()->text();
    // Parameters and `Self` stand alone, so a name with a path or arguments, such as `T::Item`,
    // skips this lookup.
    if (path->segments == 1 && !path->args) {
      if (name == "Self" && env.self) return Arg{false, *env.self, false, 0};
      for (const Binding& binding : env.bindings) {
        if (binding.name != name) continue;
        if (binding.arg.is_const) {
          return problem("the const parameter `" + name + "` is no type", path->name);
        }
        return binding.arg;
      }
    }
    const SourceItem* item = find_item(name);
    // Tested after the input's own definitions, so a type of the input with one of these names is
    // still read as an ordinary item.
    if (!item && (name == "Compat" || name == "BorrowCompat")) {
      return problem("`" + name +
                         "` is written through serde: its bytes are what its value's Serialize "
                         "impl makes, which the inspector cannot know",
                     path->name);
    }
    // How many arguments are worth resolving. The exceptions hold just for the runtime's own
    // types; a struct of the input with the same name has its arguments read in full.
    std::size_t resolved = SIZE_MAX;
    if (!item && (name == "HashMap" || name == "HashSet" || name == "PhantomData")) {
      resolved = name == "HashMap" ? 2 : name == "HashSet" ? 1 : 0;
    }
    auto args = read_args(*path, env, depth, resolved);
    if (!args) return std::move(args).error();
    if (item) {
      if (item->keyword == "type") return resolve_alias(*item, *args, depth, path->name);
      return instantiate(*item, *args, depth, path->name);
    }
    if (const Builtin* builtin = find_builtin(name)) {
      return make_builtin(*builtin, *args, path->name);
    }
    return problem(
        "`" + name + "` is not defined in the input and is not one of the runtime's types",
        path->name);
  }

  // `impl<T> kestrum::Encode for Wrapper<T> where ... { }`: the trait is one
  // of the runtime's when its path's last name is; the type is the last name
  // of the path after `for`.
  void note_hand_written(const TokenStream& tokens) {
    // Follows the last name seen outside angle brackets. In `impl<T> kestrum::Encode for
    // Wrapper<T>` the T is skipped, `kestrum` leaves this false and `Encode` sets it just before
    // the `for`.
    bool runtime_trait = false;
    int angle = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const TokenTree& tree = tokens[i];
      if (tree.is_punct('<')) ++angle;
      if (tree.is_punct('>') && angle > 0 && !(i > 0 && tokens[i - 1].is_punct('-'))) --angle;
      // A `for<'a>` inside the generics lies between angle brackets, so it is not taken for the
      // `for` of the impl.
      if (angle != 0) continue;
      if (tree.is_ident("for")) {
        std::string name;
        // Reads the type's path up to its arguments, its where clause or the body; each name
        // replaces the one before, so `shop::Wrapper<T>` leaves `Wrapper`.
        for (std::size_t j = i + 1; j < tokens.size(); ++j) {
          const TokenTree& part = tokens[j];
          if (part.is_punct('<') || part.is_ident("where") || part.as_group()) break;
          if (part.as_ident()) name = part.as_ident()->text();
        }
        if (runtime_trait && !name.empty()) hand_written_.push_back(name);
        return;
      }
      if (tree.as_ident()) {
        runtime_trait =
            tree.is_ident("Encode") || tree.is_ident("Decode") || tree.is_ident("BorrowDecode");
      }
    }
  }

  // Compares the name alone and returns the first match in input order. Items with other keywords,
  // such as an impl, are passed over.
  const SourceItem* find_item(const std::string& name) const {
    for (const SourceItem& item : items_) {
      const bool type =
          item.keyword == "struct" || item.keyword == "enum" || item.keyword == "type";
      if (type && item.name == name) return &item;
    }
    return nullptr;
  }

  // Parses a definition on first use and keeps the result under the item's address, so a generic
  // type used with ten arguments is parsed once. The addresses hold because items_ is a reference
  // to a vector that is not changed here.
  host::Expected<const Parse*, Problem> parsed(const SourceItem& item, const TokenTree* at) {
    auto found = parses_.find(&item);
    if (found != parses_.end()) return found->second.get();
    loomkit::Result<Parse> parse = Parse::create(item.tokens);
    if (!parse) {
      const std::uint32_t id = parse.error().span().value_or(host::Span::call_site()).location().id;
      Problem out{"in `" + item.name + "`: " + parse.error().message(), std::nullopt};
      if (id >= 1 && id - 1 < positions_.size()) out.position = positions_[id - 1];
      // When the parser's error has no usable position, the place where the type was named is
      // reported in its stead.
      if (!out.position && at) out.position = problem("", at).position;
      return out;
    }
    // The heap allocation gives the parse a fixed address, which queued entries keep while the map
    // grows.
    auto owned = std::make_unique<Parse>(std::move(parse).value());
    const Parse* pointer = owned.get();
    parses_.emplace(&item, std::move(owned));
    return pointer;
  }

  // Binds `params` (a definition's generics) to `args`, defaults filling
  // those left out.
  host::Expected<Env, Problem> bind(const std::string& name,
                                    const std::optional<loomkit::parse::Generics>& generics,
                                    const std::vector<Arg>& args, std::uint32_t depth,
                                    const TokenTree* at) {
    // Two counts run through the loop: `next` is the argument to hand out, `declared` the
    // parameters seen so far without lifetimes.
    Env env;
    std::size_t next = 0;
    std::size_t declared = 0;
    if (generics) {
      for (const loomkit::parse::Generic& param : generics->params) {
        if (param.kind == loomkit::parse::Generic::Kind::Lifetime) continue;
        ++declared;
        const bool is_const = param.kind == loomkit::parse::Generic::Kind::ConstParam;
        if (next < args.size()) {
          // Without this a constant would be read as shape 0, or a type as the value 0.
          if (args[next].is_const != is_const) {
            return problem("`" + name + "`'s parameter `" + param.name.text() + "` takes " +
                               (is_const ? "a constant" : "a type"),
                           at);
          }
          env.bindings.push_back(Binding{param.name.text(), args[next++]});
          continue;
        }
        // No argument and no default: the loop ends with this parameter declared but not bound,
        // and the count below reports it.
        if (param.default_tokens.is_empty()) break;
        const TokenStream& tokens = param.default_tokens;
        Range range{&tokens, 0, tokens.size()};
        if (is_const) {
          auto value = const_value(range, env);
          if (!value) return std::move(value).error();
          env.bindings.push_back(Binding{param.name.text(), Arg{true, 0, false, *value}});
        } else {
          // Defaults are resolved with the bindings made so far, so in `S<T, U = Vec<T>>` the
          // second can name the first. `S<u8>` binds T to u8 and U to Vec<u8>.
          auto arg = resolve(range, env, depth + 1);
          if (!arg) return std::move(arg).error();
          env.bindings.push_back(Binding{param.name.text(), *arg});
        }
      }
    }
    // The first part catches a missing argument, the second one too many: `S<u8, u8>` for a type
    // with one parameter leaves `next` at 1 of 2.
    if (env.bindings.size() != declared || next != args.size()) {
      return problem("`" + name + "` takes " + std::to_string(declared) +
                         " generic arguments, not " + std::to_string(args.size()),
                     at);
    }
    return env;
  }

  // `Inventory<u32, 4>`: the arguments as written types, so far as the
  // model names them.
  std::string instance_name(const std::string& name, const std::vector<Arg>& args) const {
    if (args.empty()) return name;
    std::string out = name + "<";
    for (std::size_t i = 0; i < args.size(); ++i) {
      out += i > 0 ? ", " : "";
      out += args[i].is_const ? std::to_string(args[i].value) : type_text(model_, args[i].shape);
    }
    return out + ">";
  }

  // Constants get a `=` so that the value 4 is not mistaken for shape 4. With u32 as shape 2,
  // `Inventory<u32, 4>` has the key `Inventory<2,=4,>`.
  static std::string key_of(const std::string& name, const std::vector<Arg>& args) {
    std::string key = name + "<";
    for (const Arg& arg : args) {
      key += arg.is_const ? "=" + std::to_string(arg.value) : std::to_string(arg.shape);
      key += ",";
    }
    return key + ">";
  }

  // Gives a struct or enum with these arguments its shape, but leaves the fields for fill. A type
  // that holds itself therefore finds its own id when its fields are read, instead of being built
  // again without end.
  Resolved instantiate(const SourceItem& item, const std::vector<Arg>& args, std::uint32_t depth,
                       const TokenTree* at) {
    // Refused before the definition is parsed, since the fields would say nothing about the bytes.
    for (const std::string& own : hand_written_) {
      if (own == item.name) {
        return problem("`" + item.name +
                           "` implements the runtime's traits by hand: its bytes are what that "
                           "impl writes, which the inspector cannot know",
                       at);
      }
    }
    // The prefix keeps an item of the input apart from a runtime type of the same name, which can
    // be in the same model through a composite such as SocketAddr.
    const std::string key = "item:" + key_of(item.name, args);
    if (auto id = known(key)) return Arg{false, *id, false, 0};
    auto parse = parsed(item, at);
    if (!parse) return std::move(parse).error();
    auto env = bind(item.name, (*parse)->generics, args, depth, at);
    if (!env) return std::move(env).error();
    Shape shape;
    shape.kind =
        (*parse)->kind == loomkit::parse::DataType::Enum ? ShapeKind::Enum : ShapeKind::Struct;
    shape.name = item.name;
    shape.type_name = item.name;
    shape.instance = instance_name(item.name, args);
    shape.qualified = true;
    // The shape goes in with its kind and names but no fields; until its queue entry is handled,
    // its fields and variants must not be relied on.
    auto id = add(key, std::move(shape), at);
    if (!id) return std::move(id).error();
    // Set after add, as the id does not exist before; the arguments and defaults were resolved
    // without a `Self`.
    env->self = *id;
    pending_.push_back(Pending{*parse, std::move(env).value(), *id});
    return Arg{false, *id, false, 0};
  }

  // An alias gets no shape of its own: its body is resolved with its parameters bound, and the
  // shape found is the one the target type has anyway.
  Resolved resolve_alias(const SourceItem& item, const std::vector<Arg>& args, std::uint32_t depth,
                         const TokenTree* at) {
    loomkit::parse::TokenCursor cursor(item.tokens);
    while (cursor.peek() && !cursor.peek()->is_ident("type")) cursor.skip();
    cursor.skip();  // `type`
    cursor.skip();  // the name
    // The cursor stands behind the name now, so generics are next if the alias has any. What
    // follows them up to the `=` is skipped.
    auto generics = loomkit::parse::Generics::try_take(cursor);
    if (!generics) return problem("in `type " + item.name + "`: " + generics.error().message(), at);
    auto env = bind(item.name, *generics, args, depth, at);
    if (!env) return std::move(env).error();
    while (cursor.peek() && !cursor.peek_punct('=')) cursor.skip();
    cursor.skip();
    // A copy of the tokens up to the `;`. It lives just for this call, which is enough because an
    // Arg holds ids and values, not tokens.
    TokenStream body;
    while (auto tree = cursor.next()) {
      if (tree->is_punct(';')) break;
      body.push(std::move(*tree));
    }
    return resolve(Range{&body, 0, body.size()}, *env, depth + 1);
  }

  // Looks for `kestrum(...)` with the word `with_serde` directly in its list; words in nested
  // groups do not count.
  static bool is_with_serde(const loomkit::parse::Attribute& attribute) {
    const TokenStream& inner = attribute.tokens.stream();
    if (inner.size() != 2 || !inner[0].is_ident("kestrum")) return false;
    const host::Group* list = inner[1].as_group();
    if (!list) return false;
    for (const TokenTree& tree : list->stream()) {
      if (tree.is_ident("with_serde")) return true;
    }
    return false;
  }

  // Resolves the fields of a struct or of one variant in the order they are declared. `owner` is
  // used in messages, such as `Kind::Gift` for a variant.
  host::Expected<std::vector<Field>, Problem> fields_of(
      const std::optional<loomkit::parse::Fields>& fields, const Env& env,
      const std::string& owner) {
    std::vector<Field> out;
    // No field list at all, as for a unit variant, gives an empty result and no error.
    if (!fields) return out;
    auto one = [&](const loomkit::parse::UnnamedField& field,
                   std::string name) -> host::Expected<void, Problem> {
      const TokenStream& type = field.type_tokens;
      const TokenTree* at = type.is_empty() ? nullptr : &type[0];
      // Checked ahead of the type, so that a field written through serde gets this message even if
      // its type could not be resolved.
      for (const loomkit::parse::Attribute& attribute : field.attributes) {
        if (is_with_serde(attribute)) {
          return problem("field `" + name + "` of `" + owner +
                             "` is written through serde (`#[kestrum(with_serde)]`): its bytes "
                             "are what its Serialize impl makes, which the inspector cannot know",
                         at);
        }
      }
      // The nesting count starts again at 1 for each field, because fields are reached through the
      // queue and not by recursion from the type that holds them.
      auto shape = resolve(Range{&type, 0, type.size()}, env, 1);
      if (!shape) return std::move(shape).error();
      out.push_back(Field{std::move(name), shape->shape});
      return {};
    };
    if (fields->kind == loomkit::parse::Fields::Kind::Struct) {
      for (const loomkit::parse::NamedField& field : fields->struct_fields) {
        std::string name = field.name.text();
        // A raw name loses its prefix: `r#type` appears as `type` in paths and printed values.
        if (name.rfind("r#", 0) == 0) name.erase(0, 2);
        if (auto done = one(field.field, std::move(name)); !done) return std::move(done).error();
      }
    } else {
      // Tuple fields are named by position, `0`, `1` and so on, as Rust names them.
      for (std::size_t i = 0; i < fields->tuple_fields.size(); ++i) {
        if (auto done = one(fields->tuple_fields[i], std::to_string(i)); !done) {
          return std::move(done).error();
        }
      }
    }
    return out;
  }

  static Style style_of(const std::optional<loomkit::parse::Fields>& fields) {
    if (!fields) return Style::Unit;
    return fields->kind == loomkit::parse::Fields::Kind::Struct ? Style::Named : Style::Tuple;
  }

  // Completes a shape that instantiate left open. Resolving a field may add shapes and queue
  // further types.
  host::Expected<void, Problem> fill(const Pending& pending) {
    const Parse& item = *pending.item;
    const std::string owner = item.name.text();
    if (item.kind == loomkit::parse::DataType::Struct) {
      auto fields = fields_of(item.body.struct_body.fields, pending.env, owner);
      if (!fields) return std::move(fields).error();
      // Fetched after the fields are resolved: doing so can grow the vector, and a reference taken
      // earlier would then dangle.
      Shape& shape = model_.shapes[pending.shape];
      shape.style = style_of(item.body.struct_body.fields);
      shape.fields = std::move(fields).value();
      return {};
    }
    std::vector<Variant> variants;
    bool discriminants = false;
    for (const loomkit::parse::EnumVariant& variant : item.body.enum_body.variants) {
      // One explicit discriminant is enough to set this for the whole enum.
      discriminants = discriminants || variant.discriminant.has_value();
      auto fields = fields_of(variant.fields, pending.env, owner + "::" + variant.name.text());
      if (!fields) return std::move(fields).error();
      // The discriminant is kept as text for display. What the bytes hold is the variant's place
      // in the list: with `A = 3, B`, B is written as 1.
      variants.push_back(Variant{variant.name.text(), style_of(variant.fields),
                                 std::move(fields).value(),
                                 variant.discriminant ? variant.discriminant->to_string() : ""});
    }
    // Indexed afresh for the same reason as in the struct's case: the variants' fields may have
    // added shapes.
    model_.shapes[pending.shape].variants = std::move(variants);
    model_.shapes[pending.shape].discriminants = discriminants;
    return {};
  }

  // The parts of the runtime's composite types, as fields.
  Shape call(std::string name, std::string type_name, std::vector<Field> fields) {
    // The name is what a printed value puts before its parentheses, as in `Duration::new(1, 5)`,
    // while type_name is the type itself. Style::Call marks that the two differ in form.
    Shape shape;
    shape.kind = ShapeKind::Struct;
    shape.style = Style::Call;
    shape.name = std::move(name);
    shape.type_name = std::move(type_name);
    shape.fields = std::move(fields);
    return shape;
  }

  host::Expected<ShapeId, Problem> integer(ShapeKind kind, int bits, std::string type_name,
                                           bool nonzero, std::optional<std::uint64_t> max,
                                           const TokenTree* at) {
    // The width, the name and the limit are kept apart, because a bounded integer can be reported
    // under the name of the type it is part of.
    Shape shape;
    shape.kind = kind;
    shape.bits = static_cast<std::uint8_t>(bits);
    shape.type_name = std::move(type_name);
    shape.nonzero = nonzero;
    shape.max = max;
    // The limit is part of the key. The nanoseconds of a Duration have `int:Duration:999999999`,
    // while a plain u64 has `int:u64` and is shared by whoever asks for it.
    std::string key = "int:" + shape.type_name + (max ? ":" + std::to_string(*max) : "");
    auto arg = shape_for(key, std::move(shape), at);
    if (!arg) return std::move(arg).error();
    return arg->shape;
  }

  // Goes straight to the runtime's table, so a type of the input that happens to be called
  // `Ipv4Addr` does not end up inside an IpAddr. The name has to be one in that table.
  host::Expected<ShapeId, Problem> named_builtin(std::string_view name, const TokenTree* at) {
    const Builtin* builtin = find_builtin(name);
    auto arg = make_builtin(*builtin, {}, at);
    if (!arg) return std::move(arg).error();
    return arg->shape;
  }

  // Makes the shape of a runtime type from its resolved arguments. Most forms fill in `shape` and
  // are added at the end; integers and empty types go through helpers with keys of their own, and
  // some forms hand back their argument's shape.
  Resolved make_builtin(const Builtin& builtin, std::vector<Arg> args, const TokenTree* at) {
    const std::string name(builtin.name);
    Arity arity = arity_of(builtin);
    // Has to come before the arguments' shapes are used, since a constant carries shape 0, which
    // would pass for a real type.
    for (const Arg& arg : args) {
      if (arg.is_const) return problem("`" + name + "` takes no constant arguments", at);
    }
    if (args.size() < arity.fewest || args.size() > arity.most) {
      return problem("`" + name + "` takes " + std::to_string(arity.fewest) +
                         " type arguments, not " + std::to_string(args.size()),
                     at);
    }
    const std::string key = "builtin:" + key_of(name, args);
    if (auto id = known(key)) return Arg{false, *id, false, 0};
    Shape shape;
    shape.type_name = name;
    shape.name = name;
    switch (builtin.form) {
      case Form::Unsigned:
      case Form::Signed:
      case Form::NonZeroUnsigned:
      case Form::NonZeroSigned: {
        const bool is_unsigned =
            builtin.form == Form::Unsigned || builtin.form == Form::NonZeroUnsigned;
        const bool nonzero =
            builtin.form == Form::NonZeroUnsigned || builtin.form == Form::NonZeroSigned;
        // The type's name goes along, so a NonZeroU8 is a shape apart from u8 with the same width,
        // and errors can name it.
        auto id = integer(is_unsigned ? ShapeKind::Unsigned : ShapeKind::Signed, builtin.parameter,
                          name, nonzero, std::nullopt, at);
        if (!id) return std::move(id).error();
        return Arg{false, *id, false, 0};
      }
      case Form::Float32:
        shape.kind = ShapeKind::Float32;
        break;
      case Form::Float64:
        shape.kind = ShapeKind::Float64;
        break;
      case Form::Bool:
        shape.kind = ShapeKind::Bool;
        break;
      case Form::Char:
        shape.kind = ShapeKind::Char;
        break;
      case Form::Nothing:
        // The name is how the value is written: `..` for a RangeFull, while its type keeps the
        // name RangeFull.
        return nothing(name == "RangeFull" ? ".." : name, name, at);
      case Form::Text:
        shape.kind = ShapeKind::Text;
        shape.type_name = "String";
        break;
      case Form::OsText:
        shape.kind = ShapeKind::OsText;
        break;
      case Form::CText:
        shape.kind = ShapeKind::CText;
        shape.type_name = "CString";
        break;
      case Form::Sequence:
      case Form::Set:
        shape.kind = ShapeKind::Sequence;
        shape.element = args[0].shape;
        shape.nested = true;
        // A set has the bytes of a sequence; this marks that its elements may not repeat.
        shape.unique = builtin.form == Form::Set;
        break;
      case Form::Map:
        shape.kind = ShapeKind::Map;
        // For maps `element` is the key's shape and `value` the value's.
        shape.element = args[0].shape;
        shape.value = args[1].shape;
        shape.nested = true;
        shape.unique = true;
        break;
      case Form::Option:
        shape.kind = ShapeKind::Option;
        shape.element = args[0].shape;
        break;
      case Form::Pointer:
        // `Box<str>` and `Box<[T]>` are a String's and a Vec's bytes.
        if (args[0].unsized) return Arg{false, args[0].shape, false, 0};
        // A pointer adds no bytes, but it stays in the model as a level of nesting, which bounds a
        // type that holds itself.
        shape.kind = ShapeKind::Pointer;
        shape.element = args[0].shape;
        shape.nested = true;
        break;
      case Form::Transparent:
        // The type vanishes from the model, in contrast to a Wrapper, which is kept as a struct
        // with one field so that it prints as `Wrapping(5)`.
        return Arg{false, args[0].shape, false, 0};
      case Form::Framed:
        shape.kind = ShapeKind::Framed;
        shape.element = args[0].shape;
        break;
      case Form::Wrapper:
        shape.kind = ShapeKind::Struct;
        shape.style = Style::Tuple;
        shape.fields = {Field{"0", args[0].shape}};
        break;
      case Form::Range:
        shape.kind = ShapeKind::Range;
        shape.range = static_cast<RangeForm>(builtin.parameter);
        // Begins as a range with a start. Two-ended forms get an `end` added; the forms without a
        // start have this one field renamed, so `..=9` has the single field `end`.
        shape.fields = {Field{"start", args[0].shape}};
        if (shape.range == RangeForm::Range || shape.range == RangeForm::Inclusive) {
          shape.fields.push_back(Field{"end", args[0].shape});
        } else if (shape.range != RangeForm::From) {
          shape.fields[0].name = "end";
        }
        break;
      case Form::Result:
        shape.kind = ShapeKind::Enum;
        // The order sets the index: Ok is 0 and Err is 1, which `Err(\"x\")` has in front of its
        // value. The variants are not marked as qualified, as Rust code writes them without
        // `Result::`.
        shape.variants = {Variant{"Ok", Style::Tuple, {Field{"0", args[0].shape}}, ""},
                          Variant{"Err", Style::Tuple, {Field{"0", args[1].shape}}, ""}};
        break;
      case Form::Bound:
        shape.kind = ShapeKind::Enum;
        shape.qualified = true;
        shape.variants = {Variant{"Included", Style::Tuple, {Field{"0", args[0].shape}}, ""},
                          Variant{"Excluded", Style::Tuple, {Field{"0", args[0].shape}}, ""},
                          Variant{"Unbounded", Style::Unit, {}, ""}};
        break;
      case Form::Duration:
      case Form::SystemTime: {
        const bool time = builtin.form == Form::SystemTime;
        // The seconds of a SystemTime are held to the largest i64 and reported under its name;
        // those of a Duration are a plain u64 without a limit.
        auto secs = integer(ShapeKind::Unsigned, 64, time ? "SystemTime" : "u64", false,
                            time ? std::optional<std::uint64_t>(INT64_MAX) : std::nullopt, at);
        // Nanoseconds stop one short of a full second, so 1,000,000,000 is reported as out of
        // range for Duration. A SystemTime uses the same shape.
        auto nanos = integer(ShapeKind::Unsigned, 32, "Duration", false, 999'999'999, at);
        if (!secs) return std::move(secs).error();
        if (!nanos) return std::move(nanos).error();
        shape = call(time ? "UNIX_EPOCH + Duration::new" : "Duration::new", name,
                     {Field{"secs", *secs}, Field{"nanos", *nanos}});
        break;
      }
      case Form::Ipv4:
      case Form::Ipv6: {
        auto octet = named_builtin("u8", at);
        if (!octet) return std::move(octet).error();
        Shape octets;
        octets.kind = ShapeKind::Array;
        octets.element = *octet;
        octets.length = static_cast<std::uint64_t>(builtin.parameter);
        octets.type_name = "array";
        auto array =
            shape_for("[" + std::to_string(*octet) + ";" + std::to_string(builtin.parameter) + "]",
                      std::move(octets), at);
        if (!array) return std::move(array).error();
        shape = call(name + "::from", name, {Field{"octets", array->shape}});
        break;
      }
      case Form::SocketV4:
      case Form::SocketV6: {
        const bool v6 = builtin.form == Form::SocketV6;
        auto ip = named_builtin(v6 ? "Ipv6Addr" : "Ipv4Addr", at);
        auto port = named_builtin("u16", at);
        auto u32 = named_builtin("u32", at);
        if (!ip) return std::move(ip).error();
        if (!port) return std::move(port).error();
        if (!u32) return std::move(u32).error();
        std::vector<Field> parts = {Field{"ip", *ip}, Field{"port", *port}};
        if (v6) {
          parts.push_back(Field{"flowinfo", *u32});
          parts.push_back(Field{"scope_id", *u32});
        }
        shape = call(name + "::new", name, std::move(parts));
        break;
      }
      case Form::IpAddr:
      case Form::SocketAddr: {
        const bool socket = builtin.form == Form::SocketAddr;
        auto v4 = named_builtin(socket ? "SocketAddrV4" : "Ipv4Addr", at);
        auto v6 = named_builtin(socket ? "SocketAddrV6" : "Ipv6Addr", at);
        if (!v4) return std::move(v4).error();
        if (!v6) return std::move(v6).error();
        shape.kind = ShapeKind::Enum;
        shape.qualified = true;
        shape.variants = {Variant{"V4", Style::Tuple, {Field{"0", *v4}}, ""},
                          Variant{"V6", Style::Tuple, {Field{"0", *v6}}, ""}};
        break;
      }
    }
    // Added after its parts, so the ids a runtime type refers to are lower than its own. Cycles in
    // a model therefore pass through a struct or enum of the input.
    auto id = add(key, std::move(shape), at);
    if (!id) return std::move(id).error();
    // `str` is a String behind a pointer.
    return Arg{false, *id, builtin.form == Form::Text && name == "str", 0};
  }

  const std::vector<SourceItem>& items_;
  std::vector<std::string> hand_written_;
  // One entry per location id, with id 1 at index 0. Like items_, it belongs to the caller and
  // must outlive the Builder.
  const std::vector<host::SourcePosition>& positions_;
  Model model_;
  std::unordered_map<std::string, ShapeId> instances_;
  std::unordered_map<const SourceItem*, std::unique_ptr<Parse>> parses_;
  std::deque<Pending> pending_;
};

}  // namespace

// The entry point: reads the root type's text as tokens and runs a Builder over the items.
// Whatever goes wrong comes back as a Problem.
host::Expected<Model, Problem> build_model(const std::vector<SourceItem>& items,
                                           const std::vector<host::SourcePosition>& positions,
                                           std::string_view root_type) {
  auto root = TokenStream::from_str(root_type);
  // An empty text is tokenized without error, so it is caught here rather than in resolve.
  if (!root || root->is_empty()) {
    return Problem{"the type `" + std::string(root_type) + "` is not a Rust type", std::nullopt};
  }
  Builder builder(items, positions);
  // An abort raised by the host library while definitions are read is turned into an ordinary
  // Problem without a position, so callers have a single way to see failure.
  try {
    return builder.build(*root);
  } catch (const host::Abort& abort) {
    return Problem{abort.message(), std::nullopt};
  }
}

namespace {

// The type of `id` as Rust writes it, its arguments `depth` levels deep.
std::string type_text(const Model& model, ShapeId id, int depth) {
  // Types of the input come back at once by their stored name. As cycles pass through them, the
  // recursion below does not go round in circles.
  const Shape& shape = model[id];
  if (!shape.instance.empty()) return shape.instance;
  // Cuts off long types. Starting from 8, nine nested types print as eight names with `..` in the
  // innermost place.
  if (depth <= 0) return "..";
  auto inner = [&](ShapeId part) { return type_text(model, part, depth - 1); };
  switch (shape.kind) {
    case ShapeKind::Sequence:
      if (shape.type_name == "slice") return "[" + inner(shape.element) + "]";
      return shape.type_name + "<" + inner(shape.element) + ">";
    case ShapeKind::Map:
      return shape.type_name + "<" + inner(shape.element) + ", " + inner(shape.value) + ">";
    case ShapeKind::Option:
    case ShapeKind::Pointer:
    case ShapeKind::Framed:
      return shape.type_name + "<" + inner(shape.element) + ">";
    case ShapeKind::Array:
      return "[" + inner(shape.element) + "; " + std::to_string(shape.length) + "]";
    case ShapeKind::Range:
      return shape.type_name + "<" + inner(shape.fields[0].shape) + ">";
    case ShapeKind::Tuple: {
      std::string out = "(";
      for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        out += (i > 0 ? ", " : "") + inner(shape.fields[i].shape);
      }
      // A tuple of one keeps its comma, `(u8,)`, as `(u8)` would read as plain u8.
      return out + (shape.fields.size() == 1 ? ",)" : ")");
    }
    case ShapeKind::Struct:
      // These wrappers have their argument as their one field; the other runtime structs, such as
      // Duration, have no arguments to show.
      if (shape.type_name == "Wrapping" || shape.type_name == "Reverse") {
        return shape.type_name + "<" + inner(shape.fields[0].shape) + ">";
      }
      return shape.type_name;
    case ShapeKind::Enum:
      if (shape.type_name == "Result") {
        // The argument types are not stored by themselves, so they are read back from the
        // variants: Ok's field, then Err's.
        return "Result<" + inner(shape.variants[0].fields[0].shape) + ", " +
               inner(shape.variants[1].fields[0].shape) + ">";
      }
      if (shape.type_name == "Bound")
        return "Bound<" + inner(shape.variants[0].fields[0].shape) + ">";
      return shape.type_name;
    default:
      return shape.type_name;
  }
}

}  // namespace

std::string type_text(const Model& model, ShapeId id) { return type_text(model, id, 8); }

// The integer type whose bytes are written, from the kind and width alone: a NonZeroU16 gives
// `u16`. It is meant for integer shapes, as the others have no width.
std::string wire_name(const Shape& shape) {
  return (shape.kind == ShapeKind::Signed ? "i" : "u") + std::to_string(shape.bits);
}

bool is_runtime_type(std::string_view name) { return find_builtin(name) != nullptr; }

// For each shape, the number of bytes its values take under `setting`, or nothing where that
// varies. It is indexed by ShapeId and needs a model whose fields have been filled.
std::vector<std::optional<std::uint64_t>> fixed_sizes(const Model& model, Setting setting) {
  const std::size_t count = model.shapes.size();
  std::vector<std::optional<std::uint64_t>> sizes(count);
  // Shapes known to vary by their kind, so later passes skip them. A struct with such a part is
  // not marked; it just stays without a size.
  std::vector<bool> variable(count, false);
  auto sum = [&](const std::vector<Field>& fields) -> std::optional<std::uint64_t> {
    std::uint64_t total = 0;
    for (const Field& field : fields) {
      // One part without a size leaves the whole without one, be it variable or not settled yet; a
      // later pass tries again.
      if (!sizes[field.shape]) return std::nullopt;
      total += *sizes[field.shape];
    }
    return total;
  };
  // Each pass settles the shapes whose parts are settled; a shape that
  // holds itself never settles, as its size is no number.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t id = 0; id < count; ++id) {
      if (sizes[id] || variable[id]) continue;
      const Shape& shape = model.shapes[id];
      std::optional<std::uint64_t> size;
      switch (shape.kind) {
        case ShapeKind::Unsigned:
        case ShapeKind::Signed:
          // Single bytes are written alike under both settings; wider integers have a fixed size
          // under Standard alone.
          if (shape.bits == 8 || setting == Setting::Standard)
            size = shape.bits / 8;
          else
            variable[id] = true;
          break;
        case ShapeKind::Float32:
        case ShapeKind::Char:
          size = 4;
          break;
        case ShapeKind::Float64:
          size = 8;
          break;
        case ShapeKind::Bool:
          size = 1;
          break;
        case ShapeKind::Nothing:
          size = 0;
          break;
        case ShapeKind::Array:
          if (sizes[shape.element]) size = *sizes[shape.element] * shape.length;
          // An array of no elements takes no bytes even when its element has no fixed size.
          if (shape.length == 0) size = 0;
          break;
        case ShapeKind::Pointer:
          // A pointer is as large as what it points to. It stays unsettled while that is, so a
          // type that holds itself through a Box gets no size.
          size = sizes[shape.element];
          break;
        case ShapeKind::Tuple:
        case ShapeKind::Range:
        case ShapeKind::Struct:
          size = sum(shape.fields);
          break;
        default:
          // Text, sequences, maps, options, frames and enums. Enums count as variable even when
          // their variants happen to be of equal length.
          variable[id] = true;
          break;
      }
      if (size) {
        sizes[id] = size;
        // Another pass is made just when this one settled something. A settled shape is skipped
        // from then on, so the passes cannot outnumber the shapes by more than one.
        changed = true;
      }
    }
  }
  return sizes;
}

}  // namespace format_model

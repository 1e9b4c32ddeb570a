// The root of one invocation's output: the type's name, generics and
// where-clause, and the impl blocks finished so far.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "loomkit/generate/stream_builder.h"
#include "loomkit/parse/generics.h"
#include "loomkit/parse/parse.h"

namespace loomkit::generate {

class ImplFor;

// A trait or type name held by an impl builder.
struct StringOrIdent {
  enum class Kind { String, Ident };
  Kind kind;
  std::string string;                // String
  std::optional<host::Ident> ident;  // Ident

  static StringOrIdent from_string(std::string text);
  static StringOrIdent from_ident(host::Ident ident);
  // The text verbatim, or the identifier's name.
  std::string to_string() const;
};

// What an impl builder needs of the node it is opened on. The Generator is
// the only parent in this system.
class Generator {
 public:
  Generator(host::Ident name, std::optional<parse::Generics> generics,
            std::optional<parse::GenericConstraints> generic_constraints);
  Generator(Generator&& other) noexcept;
  Generator& operator=(Generator&&) = delete;
  Generator(const Generator&) = delete;
  // Warns on standard error when released with output still in it (unless an
  // abort is in flight).
  ~Generator();

  // A copy of the type's name, with its span.
  host::Ident target_name() const { return name_; }
  // Opens an impl builder for `trait_name`; it borrows this generator until
  // its `finish` appends the block.
  ImplFor impl_for(std::string trait_name);

  // Parent operations.
  void append(StreamBuilder builder);
  const std::optional<parse::Generics>& generics() const { return generics_; }
  const std::optional<parse::GenericConstraints>& generic_constraints() const {
    return generic_constraints_;
  }

  // Writes the text of the output to
  // `<nearest target>/generated/<crate_name>/<Type>_<postfix>.rs`, searching
  // upward from CARGO_MANIFEST_DIR. True when the file was created; never
  // fails otherwise.
  //
  // Writes nothing inside rust-analyzer's proc-macro server, which expands
  // derives as an editor's text changes: the file is for inspecting what the
  // compiler compiled, and the server would overwrite it with unsaved code
  // and leave a file for every name typed on the way.
  bool export_to_file(std::string_view crate_name, std::string_view file_postfix) const;

  // Moves the output out; the generator is then empty and warns no more.
  host::TokenStream finish() &&;

  const host::TokenStream& stream() const { return stream_.stream(); }

 private:
  host::Ident name_;
  std::optional<parse::Generics> generics_;
  std::optional<parse::GenericConstraints> generic_constraints_;
  StreamBuilder stream_;
  // std::uncaught_exceptions() when this generator was made: more at release
  // means an abort is unwinding through it.
  int uncaught_on_entry_;
};

// A parsed item as a derive generates from it: the name, generics and
// where-clause in a new Generator, the attributes and the body beside it.
struct Split {
  Generator generator;
  std::vector<parse::Attribute> attributes;
  parse::Body body;
};
// Moves the item's parts into a Split; the visibility is dropped.
Split into_generator(parse::Parse item);

}  // namespace loomkit::generate

/*
 * Carries one invocation's output from a parsed item to the finished token stream. into_generator
 * splits the item into a Generator and the parts beside it; impl builders opened with impl_for
 * hand their blocks back through append, and finish moves the collected stream out. That stream is
 * the shared state: export_to_file only reads it, so it has to run before finish, and the
 * destructor warns if tokens remain.
 */
#include "loomkit/generate/generator.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "host/messages.h"
#include "loomkit/generate/export_file.h"
#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {

Split into_generator(parse::Parse item) {
  return Split{Generator(std::move(item.name), std::move(item.generics),
                         std::move(item.generic_constraints)),
               std::move(item.attributes), std::move(item.body)};
}

StringOrIdent StringOrIdent::from_string(std::string text) {
  return StringOrIdent{Kind::String, std::move(text), std::nullopt};
}

StringOrIdent StringOrIdent::from_ident(host::Ident ident) {
  return StringOrIdent{Kind::Ident, std::string(), std::move(ident)};
}

std::string StringOrIdent::to_string() const {
  // Reads `ident` only for Kind::Ident, where from_ident has filled it; from_string leaves it
  // empty.
  return kind == Kind::Ident ? ident->text() : string;
}

Generator::Generator(host::Ident name, std::optional<parse::Generics> generics,
                     std::optional<parse::GenericConstraints> generic_constraints)
    : name_(std::move(name)),
      generics_(std::move(generics)),
      generic_constraints_(std::move(generic_constraints)),
      uncaught_on_entry_(std::uncaught_exceptions()) {}

// The exchange leaves `other` with an empty stream, so its destructor stays quiet and only the new
// generator answers for the output. The exception count is taken afresh, because this object may
// be made at another unwinding depth.
Generator::Generator(Generator&& other) noexcept
    : name_(std::move(other.name_)),
      generics_(std::move(other.generics_)),
      generic_constraints_(std::move(other.generic_constraints_)),
      stream_(std::exchange(other.stream_, StreamBuilder())),
      uncaught_on_entry_(std::uncaught_exceptions()) {}

Generator::~Generator() {
  if (stream_.stream().is_empty() || std::uncaught_exceptions() > uncaught_on_entry_) return;
  const std::string_view warning = host::text_of(host::Message::GeneratorDropped);
  // The precision argument bounds the print, since a string_view need not end in a null character;
  // printf takes that argument as an int.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(warning.size()), warning.data());
}

ImplFor Generator::impl_for(std::string trait_name) {
  return ImplFor(*this, std::move(trait_name));
}

void Generator::append(StreamBuilder builder) { stream_.append(std::move(builder)); }

host::TokenStream Generator::finish() && {
  return std::exchange(stream_, StreamBuilder()).take_stream();
}

bool Generator::export_to_file(std::string_view crate_name, std::string_view file_postfix) const {
  if (inside_rust_analyzer()) return false;
  const std::optional<std::string> manifest_dir = manifest_dir_variable();
  if (!manifest_dir) return false;

  // Type `Point` with postfix `Encode` gives `Point_Encode.rs`.
  std::string file_name = name_.text();
  file_name += '_';
  file_name += file_postfix;
  file_name += ".rs";
  return export_file(*manifest_dir, crate_name, file_name, stream_.stream().to_string());
}

}  // namespace loomkit::generate

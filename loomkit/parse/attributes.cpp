/*
 * Reads the outer attributes in front of a container, variant or field and prints them for
 * debugging. The loop takes a `#` and then its group from the caller's cursor, and stops at the
 * first token that is no `#`, which stays for the caller. A failure drops the attributes gathered
 * so far and leaves the cursor past the `#`.
 */
#include "loomkit/parse/attributes.h"

#include <string>

#include "host/messages.h"

namespace loomkit::parse {

std::string_view debug_name(AttributeLocation location) {
  switch (location) {
    case AttributeLocation::Container:
      return "Container";
    case AttributeLocation::Variant:
      return "Variant";
    case AttributeLocation::Field:
      return "Field";
  }
  return "Container";
}

// `#[doc = "..."] #[derive(Clone)]`: every `#` with its bracketed group.
Result<std::vector<Attribute>> Attribute::try_take(AttributeLocation location,
                                                   TokenCursor& cursor) {
  std::vector<Attribute> attributes;
  for (;;) {
    const host::TokenTree* token = cursor.peek();
    if (!token || !token->is_punct('#')) return attributes;
    // Copied before the cursor moves on, since the attribute is built only once its group is
    // known.
    host::Punct hash = *token->as_punct();
    cursor.skip();

    const host::TokenTree* after = cursor.peek();
    if (after && after->is_punct('#')) continue;  // `# #[a]`: the second `#` starts it
    const host::Group* group = after ? after->as_group() : nullptr;
    if (!group)
      return Error::wrong_token(after, host::text_of(host::Message::ExpectAttributeGroup));
    // An invisible group is refused as well, not looked through; its delimiter is reported as
    // `None`.
    if (group->delimiter() != host::Delimiter::Bracket) {
      return Error::invalid_rust_syntax(group->span(),
                                        host::message(host::Message::ExpectAttributeBracket,
                                                      {host::debug_name(group->delimiter())}));
    }
    attributes.push_back(Attribute{location, hash, *group});
    cursor.skip();
  }
}

std::string Attribute::debug() const {
  return "Attribute { location: " + std::string(debug_name(location)) +
         ", punct: " + punct.debug() + ", tokens: " + tokens.debug() + " }";
}

}  // namespace loomkit::parse

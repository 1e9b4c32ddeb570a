/*
 * Reads the `struct` or `enum` keyword and then the type's name, leaving the cursor just after the
 * name on success.
 */
#include "loomkit/parse/data_type.h"

#include "host/messages.h"

namespace loomkit::parse {

Result<std::pair<DataType, host::Ident>> take_data_type(TokenCursor& cursor) {
  std::optional<host::Ident> keyword = consume_ident(cursor);
  if (!keyword) return Error::wrong_token(cursor.peek(), host::text_of(host::Message::ExpectIdent));

  DataType kind;
  if (ident_eq(*keyword, "struct")) {
    kind = DataType::Struct;
  } else if (ident_eq(*keyword, "enum")) {
    kind = DataType::Enum;
  } else {
    // The keyword is already consumed, so the span comes from the saved identifier, not from the
    // cursor.
    return Error::unknown_data_type(keyword->span());
  }

  std::optional<host::Ident> name = consume_ident(cursor);
  if (!name) return Error::wrong_token(cursor.peek(), host::text_of(host::Message::ExpectIdent));
  return std::pair<DataType, host::Ident>{kind, std::move(*name)};
}

}  // namespace loomkit::parse

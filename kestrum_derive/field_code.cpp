/*
 * Picks the Rust text for one field from the table in field_code.def, and holds the two result
 * texts used around the fields. The table becomes a chain of `if` statements, one per row, each
 * with a switch over the place. The references returned are to function-local statics, so callers
 * need not copy or free them.
 */
#include "kestrum_derive/field_code.h"

#include "host/messages.h"

namespace kestrum_derive {

// Each template is a static of its own, lexed on its first use only: a
// derive reads a few of the rows, and a build runs some derives only.
const loomkit::generate::Template& field_code(DeriveKind derive, bool serde, FieldPlace place) {
// The braces of each case give it a scope, so three statics can all be called kCode. For Encode
// with serde in an enum, the rows are passed over until the one for Encode and true, whose last
// column is returned.
#define KESTRUM_FIELD_CODE(Derive, with_serde, in_struct, in_packed_struct, in_enum) \
  if (derive == DeriveKind::Derive && serde == with_serde) {                         \
    switch (place) {                                                                 \
      case FieldPlace::Struct: {                                                     \
        static const loomkit::generate::Template kCode(in_struct);                   \
        return kCode;                                                                \
      }                                                                              \
      case FieldPlace::PackedStruct: {                                               \
        static const loomkit::generate::Template kCode(in_packed_struct);            \
        return kCode;                                                                \
      }                                                                              \
      case FieldPlace::Enum: {                                                       \
        static const loomkit::generate::Template kCode(in_enum);                     \
        return kCode;                                                                \
      }                                                                              \
    }                                                                                \
  }
#include "kestrum_derive/field_code.def"
  host::abort_expansion(host::message(host::Message::Unreachable));  // every pair has its row
}

const loomkit::generate::Template& encoded_ok() {
  static const loomkit::generate::Template kOk("core::result::Result::Ok(())");
  return kOk;
}

// Comes before the fields, unlike encoded_ok, as the value follows in a group the caller opens.
const loomkit::generate::Template& decoded_ok() {
  static const loomkit::generate::Template kOk("core::result::Result::Ok");
  return kOk;
}

}  // namespace kestrum_derive

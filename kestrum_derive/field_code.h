// The code the derives write for each field (field_code.def), and the texts
// that close a body around the fields.
#pragma once

#include "kestrum_derive/derive_kind.h"
#include "loomkit/generate/template.h"

namespace kestrum_derive {

// Where a field is: the column of field_code.def that writes it.
enum class FieldPlace { Struct, PackedStruct, Enum };

// The template of a field at `place` in the impl of `derive`, with or
// without `with_serde`.
const loomkit::generate::Template& field_code(DeriveKind derive, bool serde, FieldPlace place);

// `core::result::Result::Ok(())`, the end of an encoding body or arm.
const loomkit::generate::Template& encoded_ok();
// `core::result::Result::Ok`, before the decoded value's parentheses.
const loomkit::generate::Template& decoded_ok();

}  // namespace kestrum_derive

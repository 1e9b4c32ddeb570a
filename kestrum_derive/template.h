// Filling the derives' text templates: as text (`fill`), or on the tokens
// of a template lexed once (`Template`, `StreamBuilder::push_template`).
#pragma once

#include "loomkit/generate/template.h"

namespace kestrum_derive {

using loomkit::generate::fill;
using loomkit::generate::Template;

}  // namespace kestrum_derive

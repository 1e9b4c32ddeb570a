// Where the derives' output is exported for inspection, and the writing of
// it, apart from the generator that produces the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace loomkit::generate {

// CARGO_MANIFEST_DIR as UTF-8; nothing when it is unset or not Unicode, as
// Rust's `env::var` has it. Windows hands it over as UTF-16.
std::optional<std::string> manifest_dir_variable();

// Whether the derive runs inside rust-analyzer's proc-macro server, whose
// environment always holds RUST_ANALYZER_INTERNALS_DO_NOT_USE (the
// compiler's never does).
bool inside_rust_analyzer();

// Writes `text` to `<nearest target>/generated/<crate_name>/<file_name>`:
// the nearest `target` entry (a directory, or a link to one) of
// `manifest_dir` (UTF-8) or of one of its parents. A directory of the path
// that cannot be created stops the search; a file that cannot be created
// moves it on to the next parent. True when the file was written.
//
// A file that already holds `text` is left untouched, so that rebuilds do
// not rewrite it.
bool export_file(std::string_view manifest_dir, std::string_view crate_name,
                 std::string_view file_name, const std::string& text);

}  // namespace loomkit::generate

//! Compiles the C++ core of the derive into a static library.
//!
//! Every `.cpp` of the core folders except the unit tests goes in. The core
//! runs inside every build of a user's crate, so it is optimised whatever the
//! profile: cargo builds proc-macros and build scripts at opt-level 0 by
//! default, and an unoptimised core would cost every user's build.

use std::fs;
use std::path::{Path, PathBuf};

/// The folders whose `.cpp` files make up the core, and whether the folder
/// holds only C++ (then it is watched as a whole, so that an added or removed
/// file reruns this script; `host/` also holds the Rust bridge, whose edits
/// need no C++ rebuild, so only its C++ files are watched).
const CORE_FOLDERS: &[(&str, bool)] = &[
    ("host", false),
    ("loomkit", true),
    ("loomkit/parse", true),
    ("loomkit/generate", true),
    ("kestrum_derive", true),
];

fn main() {
    let root = PathBuf::from(
        std::env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"),
    );
    let mut sources = Vec::new();
    for &(folder, only_cpp) in CORE_FOLDERS {
        let dir = root.join(folder);
        if only_cpp {
            println!("cargo:rerun-if-changed={}", dir.display());
        }
        for path in cpp_files(&dir) {
            if !only_cpp {
                println!("cargo:rerun-if-changed={}", path.display());
            }
            let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
            // The unit tests and the single-file build of the CMake tree.
            if name.ends_with(".cpp") && !name.ends_with("_test.cpp") && name != "unity.cpp" {
                // Relative to the manifest directory, where cargo runs this
                // script: cc then keeps the folders apart in its object
                // paths, so `loomkit/utils.cpp` and `loomkit/parse/utils.cpp`
                // do not overwrite each other's object file.
                sources.push(Path::new(folder).join(name));
            }
        }
    }
    sources.sort();

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(&root)
        .files(&sources)
        .opt_level(2)
        .debug(false)
        .warnings(false)
        .define("NDEBUG", None);
    if build.get_compiler().is_like_msvc() {
        build.flag("/std:c++20").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++20");
    }
    build.compile("kestrum_core");
}

/// The C++ sources, headers and included tables directly inside `dir`,
/// sorted.
fn cpp_files(dir: &Path) -> Vec<PathBuf> {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(error) => panic!("cannot read {}: {}", dir.display(), error),
    };
    let mut files: Vec<PathBuf> = entries
        .filter_map(|entry| entry.ok().map(|entry| entry.path()))
        .filter(|path| {
            matches!(
                path.extension().and_then(|e| e.to_str()),
                Some("cpp") | Some("h") | Some("inc")
            )
        })
        .collect();
    files.sort();
    files
}

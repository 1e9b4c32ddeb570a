//! Compiles the C++ core of the derive into a static library.
//!
//! Every `.cpp` of the core folders except the unit tests goes in. The core
//! runs inside every build of a user's crate, so it is optimised whatever the
//! profile: cargo builds proc-macros and build scripts at opt-level 0 by
//! default, and an unoptimised core would cost every user's build.
//!
//! The core is also compiled in every clean build of a user's crate, so the
//! layout is chosen for that (docs/benchmarks.md has the figures): the
//! sources are compiled as one or two unity files, each including a share of
//! them, since one unit per file parses the standard headers once a file and
//! costs several times as much; and at `-O1`, which compiles about a third
//! faster than `-O2` for a core that runs within a tenth as fast.

use std::fs;
use std::path::{Path, PathBuf};

/// The folders whose `.cpp` files make up the core, and whether the folder
/// holds only C++ (then it is watched as a whole, so that an added or removed
/// file reruns this script; `bridge/` also holds the Rust side of the
/// boundary, whose edits need no C++ rebuild, so only its C++ files are
/// watched).
const CORE_FOLDERS: &[(&str, bool)] = &[
    ("host", true),
    ("loomkit", true),
    ("loomkit/parse", true),
    ("loomkit/generate", true),
    ("kestrum_derive", true),
    ("bridge", false),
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
                // Relative to the manifest directory, which is on the
                // include path of the unity files.
                sources.push(Path::new(folder).join(name));
            }
        }
    }
    sources.sort();
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let units = write_unity_files(&root, &sources, &out_dir, unit_count());

    let objects = compile_side_by_side(&root, &units);

    // One archive of the compiled units, which also tells cargo what to link.
    let mut archive = cc::Build::new();
    archive.cpp(true);
    for object in &objects {
        archive.object(object);
    }
    archive.compile("kestrum_core");
}

/// The compiler settings of every unit.
fn core_build(root: &Path) -> cc::Build {
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(root)
        .opt_level(1)
        .debug(false)
        .warnings(false)
        .define("NDEBUG", None);
    if build.get_compiler().is_like_msvc() {
        build.flag("/std:c++20").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++20");
    }
    build
}

/// Compiles each unit with its own `cc::Build` on its own thread, so that the
/// units are compiled side by side without cc's `parallel` feature (whose
/// jobserver and libc dependencies would be compiled first in every clean
/// build); gives the object files. Each build archives its single object
/// under a name of its own, left unlinked.
fn compile_side_by_side(root: &Path, units: &[PathBuf]) -> Vec<PathBuf> {
    let threads: Vec<_> = units
        .iter()
        .enumerate()
        .map(|(index, unit)| {
            let mut build = core_build(root);
            build.file(unit).cargo_metadata(false);
            std::thread::spawn(move || {
                build.compile(&format!("kestrum_core_{}", index));
            })
        })
        .collect();
    let mut failed = false;
    for thread in threads {
        // cc has already printed the compiler's errors.
        failed |= thread.join().is_err();
    }
    if failed {
        panic!("compiling the C++ core failed");
    }
    units.iter().map(|unit| unit.with_extension("o")).collect()
}

/// Two units when cargo gives this script two jobs or more (compiled side by
/// side on two threads), one otherwise: each unit parses the standard headers
/// again.
fn unit_count() -> usize {
    let jobs = std::env::var("NUM_JOBS")
        .ok()
        .and_then(|jobs| jobs.parse::<usize>().ok())
        .unwrap_or(1);
    if jobs >= 2 {
        2
    } else {
        1
    }
}

/// Writes `count` unity files into `out_dir`, each including a share of
/// `sources` (paths relative to `root`, which is on the include path), the
/// shares balanced by file size; gives their paths.
fn write_unity_files(
    root: &Path,
    sources: &[PathBuf],
    out_dir: &Path,
    count: usize,
) -> Vec<PathBuf> {
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|source| {
            let size = fs::metadata(root.join(source)).map_or(0, |m| m.len());
            (size, source)
        })
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut shares: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, source) in by_size {
        let lightest = shares
            .iter_mut()
            .min_by_key(|share| share.0)
            .expect("at least one unit");
        lightest.0 += size;
        lightest.1.push(source);
    }
    let mut units = Vec::new();
    for (index, (_, mut share)) in shares.into_iter().enumerate() {
        share.sort();
        let mut text =
            String::from("// The core's sources as one translation unit; written by build.rs.\n");
        for source in share {
            // Forward slashes: a header name is no string literal, and every
            // compiler takes them.
            let name: Vec<String> = source
                .components()
                .map(|part| part.as_os_str().to_string_lossy().into_owned())
                .collect();
            text += &format!("#include \"{}\"\n", name.join("/"));
        }
        let unit = out_dir.join(format!("kestrum_core_{}.cpp", index));
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            if let Err(error) = fs::write(&unit, &text) {
                panic!("cannot write {}: {}", unit.display(), error);
            }
        }
        units.push(unit);
    }
    units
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

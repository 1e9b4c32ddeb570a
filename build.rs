//! Builds the C++ core of the derive into the static library `kestrum_core`
//! and links it, as a -sys crate builds its C library: `main` says which
//! sources, which flags and why, and makes the compile call; core_units.rs
//! holds how the sources become unity files compiled side by side, and why.
//!
//! cc finds the compiler and its flags (`CXX`, `CXXFLAGS`, the target,
//! MSVC's environment, a cross compiler); the user's flags come after ours,
//! so theirs win. This script runs cc's command itself for each unit, with
//! an output path of its own, then has cc archive the objects and tell cargo
//! what to link. Only when a unit fails does a probe tell a user in one
//! message that the compiler cannot do C++17.

mod core_units;

use std::path::{Path, PathBuf};
use std::process::Command;
use std::{env, fs};

fn main() {
    let root = env_path("CARGO_MANIFEST_DIR");
    let out_dir = env_path("OUT_DIR");
    let target = env::var("TARGET").expect("cargo sets TARGET");
    let mut watched = Vec::new();

    // Sources: every .cpp of the folders in core_folders.txt but the unit
    // tests. Hot ones, those a crossing spends its instructions in, are the
    // lines of core_hot_files.txt; a file not named there is cold.
    let sources = core_sources(&root, &mut watched);
    let hot_files = list_lines(&root.join("core_hot_files.txt"), &mut watched);

    // Flags: C++17 and NDEBUG; no warning flags, so that a user never sees
    // the core's warnings (CI builds it with warnings as errors). Optimised
    // in every profile, since the core runs inside every build of the user's
    // crate: hot files at -O1 (much cheaper to compile than -O2, for
    // slightly slower derives), cold ones at -Og (cheaper than -O1; they run
    // once or twice a derive). MSVC has no -Og: its cold files get /O1 with
    // inlining of `inline` functions only (/Ob1), not /Od, which would make
    // them several times slower. The figures: docs/benchmarks.md, "The
    // clean build".
    let (base, msvc) = core_build(&root);
    let hot = compiler_of(base.clone().opt_level(1));
    let cold = if msvc {
        compiler_of(base.clone().opt_level(1).flag("/Ob1"))
    } else {
        compiler_of(base.clone().opt_level_str("g"))
    };

    // The compile: a unit a job cargo gives this script, up to 8, at least
    // one hot and one cold; then the archive, hot objects first. The linker
    // keeps the copies of what units share from the first unit it loads, the
    // one with the entry points, which the hot list pins for that reason.
    let jobs = match env::var("NUM_JOBS").map(|jobs| jobs.parse()) {
        Ok(Ok(jobs)) => jobs,
        _ => 1,
    };
    let units = core_units::plan(&root, &sources, &hot_files, jobs.clamp(2, 8));
    let objects = match core_units::compile(&units, &hot, &cold, &out_dir, jobs) {
        Ok(objects) => objects,
        Err(units_said) => explain_failure(&hot, &out_dir, &units_said),
    };
    tell_cargo_what_to_watch(&watched, &target);
    let mut archive = base;
    archive.cargo_metadata(true);
    if let Some(stdlib) = stdlib_of_flags(&hot, &target) {
        archive.cpp_link_stdlib(Some(stdlib));
    }
    for object in &objects {
        archive.object(object);
    }
    archive.compile("kestrum_core");
}

/// The compiler settings of the core but the optimisation level, printing
/// nothing; and whether the compiler is MSVC or takes its options. Its
/// clones share what cc found out about the compiler (newer releases run
/// it to find its kind, once a fresh `Build`).
fn core_build(root: &Path) -> (cc::Build, bool) {
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(root)
        .debug(false)
        .warnings(false)
        .extra_warnings(false);
    build.define("NDEBUG", None).cargo_metadata(false);
    let msvc = compiler_of(&build).is_like_msvc();
    if msvc {
        build.flag("/std:c++17").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++17");
    }
    (build, msvc)
}

fn compiler_of(build: &cc::Build) -> cc::Tool {
    match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => stop(&format!("no C++ compiler found ({}).", error), None),
    }
}

/// The C++17 the core needs and a C++14 compiler lacks.
const CXX17_PROBE: &str = "#include <string_view>\n\
    int kestrum_probe(std::string_view text) { if constexpr (sizeof(int) > 1) return int(text.size()); else return 0; }\n";

/// Ends a build whose units did not compile. The probe runs only now, off
/// the path of every build that succeeds: a compiler that cannot do C++17
/// gets one short message instead of the units' errors.
fn explain_failure(compiler: &cc::Tool, out_dir: &Path, units_said: &str) -> ! {
    let source = core_units::write_file(&out_dir.join("probe.cpp"), CXX17_PROBE);
    let object = core_units::object_path(compiler, out_dir, "probe");
    let mut probe_said = String::new();
    if let Ok(output) =
        core_units::start(compiler, &source, &object).and_then(|probe| probe.wait_with_output())
    {
        probe_said += &String::from_utf8_lossy(&output.stdout);
        probe_said += &String::from_utf8_lossy(&output.stderr);
    }
    if !object.exists() {
        let problem = "the C++ compiler cannot build this crate, which needs C++17.";
        stop(problem, Some((compiler, &probe_said)));
    }
    eprintln!(
        "{}error: kestrum_derive: compiling the C++ core failed",
        units_said
    );
    std::process::exit(1);
}

/// Ends the build with one short message: the problem, the compiler tried
/// and the first lines it printed, and how to choose another.
fn stop(problem: &str, tried: Option<(&cc::Tool, &str)>) -> ! {
    eprintln!("error: kestrum_derive: {}", problem);
    if let Some((compiler, compiler_said)) = tried {
        let mut version = String::new();
        if let Ok(output) = Command::new(compiler.path()).arg("--version").output() {
            version += &String::from_utf8_lossy(&output.stdout);
            version += &String::from_utf8_lossy(&output.stderr);
        }
        eprintln!(
            "  compiler: {} ({})",
            compiler.path().display(),
            first_line(&version, "").unwrap_or("no version line")
        );
        if let Some(line) = first_line(compiler_said, "error").or(first_line(compiler_said, "")) {
            eprintln!("  it said:  {}", line);
        }
    }
    eprintln!("Set CXX to a C++17 compiler (GCC 8+, Clang 7+, MSVC 2019+), e.g. `CXX=clang++ cargo build`, or check CXXFLAGS.");
    std::process::exit(1);
}

/// The first line of `text` that is not blank and contains `word`, trimmed.
fn first_line<'a>(text: &'a str, word: &str) -> Option<&'a str> {
    for line in text.lines() {
        let line = line.trim();
        if !line.is_empty() && line.contains(word) {
            return Some(line);
        }
    }
    None
}

/// Prints, once the core compiled (so that a failure stays short), what
/// should make cargo run this script again: the sources and lists in
/// `watched`, and every variable under which cc reads the compiler and its
/// flags.
fn tell_cargo_what_to_watch(watched: &[PathBuf], target: &str) {
    for path in watched {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    for variable in &["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "CRATE_CC_NO_DEFAULTS"] {
        for name in &variable_names(variable, target) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
}

/// The standard library that a `-stdlib=` in the flags selects, unless
/// `CXXSTDLIB` names one: cc would link its default, libstdc++ on Linux,
/// whatever the flags say.
fn stdlib_of_flags(compiler: &cc::Tool, target: &str) -> Option<&'static str> {
    for name in &variable_names("CXXSTDLIB", target) {
        if env::var_os(name).is_some() {
            return None;
        }
    }
    let mut selected = None;
    for arg in compiler.args() {
        if let Some(stdlib) = arg.to_str().and_then(|arg| arg.strip_prefix("-stdlib=")) {
            selected = Some(stdlib);
        }
    }
    match selected {
        Some("libc++") => Some("c++"),
        Some("libstdc++") => Some("stdc++"),
        _ => None,
    }
}

/// The names under which cc looks a variable up for `target`.
fn variable_names(variable: &str, target: &str) -> [String; 5] {
    [
        format!("{}_{}", variable, target),
        format!("{}_{}", variable, target.replace(['-', '.'], "_")),
        format!("HOST_{}", variable),
        format!("TARGET_{}", variable),
        variable.to_owned(),
    ]
}

fn env_path(name: &str) -> PathBuf {
    match env::var_os(name) {
        Some(path) => PathBuf::from(path),
        None => panic!("cargo sets {}", name),
    }
}

/// The names of a list file: `#` starts a comment, blanks around a name are
/// trimmed, lines left empty are skipped (CMakeLists.txt and
/// scripts/core-sources.sh read core_folders.txt by the same rule); adds the
/// file to `watched`.
fn list_lines(list: &Path, watched: &mut Vec<PathBuf>) -> Vec<String> {
    watched.push(list.to_owned());
    let text = match fs::read_to_string(list) {
        Ok(text) => text,
        Err(error) => panic!("cannot read {}: {}", list.display(), error),
    };
    let mut lines = Vec::new();
    for line in text.lines() {
        let line = line.split('#').next().unwrap_or("").trim();
        if !line.is_empty() {
            lines.push(line.to_owned());
        }
    }
    lines
}

/// The core's sources relative to `root`, with forward slashes, sorted; adds
/// to `watched` what cargo should watch for them.
fn core_sources(root: &Path, watched: &mut Vec<PathBuf>) -> Vec<String> {
    let mut sources = Vec::new();
    for folder in list_lines(&root.join("core_folders.txt"), watched) {
        let dir = root.join(&folder);
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(error) => panic!("cannot read {}: {}", dir.display(), error),
        };
        let mut files = Vec::new();
        let mut holds_rust = false;
        for entry in entries {
            let name = match entry {
                Ok(entry) => entry.file_name().to_string_lossy().into_owned(),
                Err(_) => continue,
            };
            holds_rust |= name.ends_with(".rs");
            let is_cpp = [".cpp", ".h", ".def", ".inc"]
                .iter()
                .any(|end| name.ends_with(end));
            if is_cpp {
                files.push(name);
            }
        }
        // A folder of C++ alone is watched as a whole, so that an added or
        // removed file reruns this script; in one that holds the Rust side
        // of the boundary as well, whose edits need no C++ rebuild, only the
        // C++ files are.
        if !holds_rust {
            watched.push(dir.clone());
        }
        for name in files {
            if holds_rust {
                watched.push(dir.join(&name));
            }
            if name.ends_with(".cpp") && !name.ends_with("_test.cpp") {
                sources.push(format!("{}/{}", folder, name));
            }
        }
    }
    core_units::sort(&mut sources);
    sources
}

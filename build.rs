//! Compiles the C++ core of the derive into the static library `kestrum_core`.
//!
//! What: every `.cpp` of the folders in `core_folders.txt` but the unit
//! tests, as one unity file per job up to three (each including a share of
//! the sources, balanced by an estimate of their cost), compiled side by side.
//! One unit per file would parse the standard headers once a file and cost
//! several times as much; the core is compiled in every clean build of a
//! user's crate (docs/benchmarks.md).
//!
//! Flags: C++17; `-O1` in every profile, since the core runs inside every
//! build of the user's crate and `-O1` compiles about a third faster than
//! `-O2`; `NDEBUG`; no warning flags, so that a user never sees the core's
//! warnings (CI builds it with warnings as errors).
//!
//! How: cc finds the compiler and its flags (`CXX`, `CXXFLAGS`, the target,
//! MSVC's environment). This script runs that command itself, with an output
//! path of its own, for each unit at once (no jobserver needed); cc then
//! archives the objects and tells cargo what to link. Only when a unit fails
//! does a probe tell a user in one message that the compiler cannot do C++17.

use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::{env, fs};

/// The folders whose `.cpp` files make up the core: the lines of
/// `core_folders.txt`, which CMakeLists.txt and the scripts read as well.
fn core_folders(root: &Path, watched: &mut Vec<String>) -> Vec<String> {
    let list = root.join("core_folders.txt");
    watched.push(format!("cargo:rerun-if-changed={}", list.display()));
    let text = match fs::read_to_string(&list) {
        Ok(text) => text,
        Err(error) => panic!("cannot read {}: {}", list.display(), error),
    };
    text.lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with('#'))
        .map(String::from)
        .collect()
}

/// Whether `dir` holds Rust sources (`bridge/` holds the Rust side of the
/// boundary, whose edits need no C++ rebuild).
fn holds_rust(dir: &Path) -> bool {
    fs::read_dir(dir).map_or(false, |entries| {
        entries
            .filter_map(|entry| entry.ok())
            .any(|entry| entry.path().extension().map_or(false, |e| e == "rs"))
    })
}

/// What cc reads to choose and drive the compiler and the archiver.
const COMPILER_VARIABLES: &[&str] = &["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "CRATE_CC_NO_DEFAULTS"];

/// The C++17 the core needs and a C++14 compiler lacks.
const PROBE: &str = "#include <string_view>\n\
    int kestrum_probe(std::string_view text) { if constexpr (sizeof(int) > 1) return int(text.size()); else return 0; }\n";

fn main() {
    let root = env_path("CARGO_MANIFEST_DIR");
    let out_dir = env_path("OUT_DIR");
    let target = env::var("TARGET").expect("cargo sets TARGET");
    let compiler = core_build(&root)
        .try_get_compiler()
        .unwrap_or_else(|error| stop(&format!("no C++ compiler found ({}).", error), None));
    let mut watched = Vec::new();
    let sources = core_sources(&root, &mut watched);
    let units = write_unity_files(&root, &sources, &out_dir, unit_count());
    let objects = compile(&compiler, &out_dir, &units)
        .unwrap_or_else(|said| explain_failure(&compiler, &out_dir, &said));
    // Printed once the core compiled, so that a failure stays short.
    for line in watched {
        println!("{}", line);
    }
    for variable in COMPILER_VARIABLES {
        for name in variable_names(variable, &target) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    let mut archive = cc::Build::new();
    archive.cpp(true);
    if let Some(stdlib) = stdlib_of_flags(&compiler, &target) {
        archive.cpp_link_stdlib(Some(stdlib));
    }
    for object in &objects {
        archive.object(object);
    }
    archive.compile("kestrum_core");
}

/// Ends a build whose units did not compile. The probe runs only now, off
/// the path of every build that succeeds: a compiler that cannot do C++17
/// gets one short message instead of the units' errors.
fn explain_failure(compiler: &cc::Tool, out_dir: &Path, said: &str) -> ! {
    let probe = write_file(&out_dir.join("probe.cpp"), PROBE);
    if let Err(probe_said) = compile(compiler, out_dir, &[(probe, "probe".to_owned())]) {
        let what = "the C++ compiler cannot build this crate, which needs C++17.";
        stop(what, Some((compiler, &probe_said)));
    }
    eprintln!(
        "{}error: kestrum_derive: compiling the C++ core failed",
        said
    );
    std::process::exit(1);
}

fn env_path(name: &str) -> PathBuf {
    PathBuf::from(env::var_os(name).unwrap_or_else(|| panic!("cargo sets {}", name)))
}

/// The compiler settings of the core, printing nothing.
fn core_build(root: &Path) -> cc::Build {
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(root)
        .opt_level(1)
        .debug(false)
        .warnings(false)
        .extra_warnings(false);
    build.define("NDEBUG", None).cargo_metadata(false);
    if build
        .try_get_compiler()
        .map_or(false, |compiler| compiler.is_like_msvc())
    {
        build.flag("/std:c++17").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++17");
    }
    build
}

/// Compiles each `(source, name)` into `out_dir/name.o` (`.obj` with MSVC),
/// all at once; gives the objects, or the compilers' output on a failure.
/// Errors also reach cargo's log of this script as the compiler prints them.
fn compile(
    compiler: &cc::Tool,
    out_dir: &Path,
    units: &[(PathBuf, String)],
) -> Result<Vec<PathBuf>, String> {
    let msvc = compiler.is_like_msvc();
    let mut running = Vec::new();
    for (source, name) in units {
        let object = out_dir.join(format!("{}.{}", name, if msvc { "obj" } else { "o" }));
        // Gone first, so that an old object never passes for a new one.
        let _ = fs::remove_file(&object);
        let mut command = compiler.to_command();
        if msvc {
            command
                .arg("/nologo")
                .arg("/c")
                .arg(source)
                .arg(format!("/Fo{}", object.display()));
        } else {
            command.arg("-c").arg(source).arg("-o").arg(&object);
        }
        // MSVC writes its diagnostics to standard output, which cargo would
        // read as instructions.
        command.stdout(Stdio::piped()).stderr(Stdio::piped());
        running.push((object, command.spawn()));
    }
    let mut said = String::new();
    let mut objects = Vec::new();
    for (object, child) in running {
        match child.and_then(|child| child.wait_with_output()) {
            Ok(output) => {
                said += &String::from_utf8_lossy(&output.stdout);
                said += &String::from_utf8_lossy(&output.stderr);
                // A stand-in compiler may succeed without writing anything.
                if output.status.success() && object.exists() {
                    objects.push(object);
                }
            }
            Err(error) => said += &format!("cannot run {}: {}\n", compiler.path().display(), error),
        }
    }
    if objects.len() == units.len() {
        Ok(objects)
    } else {
        Err(said)
    }
}

/// Ends the build with one short message: what is wrong, the compiler tried
/// and the first lines it printed, and how to choose another.
fn stop(what: &str, tried: Option<(&cc::Tool, &str)>) -> ! {
    eprintln!("error: kestrum_derive: {}", what);
    if let Some((compiler, said)) = tried {
        let version = Command::new(compiler.path())
            .arg("--version")
            .output()
            .ok()
            .and_then(|output| {
                let text = String::from_utf8_lossy(&output.stdout).into_owned()
                    + &String::from_utf8_lossy(&output.stderr);
                text.lines()
                    .map(str::trim)
                    .find(|line| !line.is_empty())
                    .map(str::to_owned)
            });
        eprintln!(
            "  compiler: {} ({})",
            compiler.path().display(),
            version.as_deref().unwrap_or("no version line")
        );
        let mut lines = said.lines().map(str::trim).filter(|line| !line.is_empty());
        if let Some(line) = lines
            .clone()
            .find(|line| line.contains("error"))
            .or_else(|| lines.next())
        {
            eprintln!("  it said:  {}", line);
        }
    }
    eprintln!("Set CXX to a C++17 compiler (GCC 8+, Clang 7+, MSVC 2019+), e.g. `CXX=clang++ cargo build`, or check CXXFLAGS.");
    std::process::exit(1);
}

/// The standard library that a `-stdlib=` in the flags selects, unless
/// `CXXSTDLIB` names one: cc would link its default, libstdc++ on Linux,
/// whatever the flags say.
fn stdlib_of_flags(compiler: &cc::Tool, target: &str) -> Option<&'static str> {
    if variable_names("CXXSTDLIB", target)
        .iter()
        .any(|name| env::var_os(name).is_some())
    {
        return None;
    }
    let selected = compiler
        .args()
        .iter()
        .rev()
        .find_map(|arg| arg.to_str()?.strip_prefix("-stdlib="))?;
    match selected {
        "libc++" => Some("c++"),
        "libstdc++" => Some("stdc++"),
        _ => None,
    }
}

/// The names under which cc looks a variable up for `target`.
fn variable_names(variable: &str, target: &str) -> Vec<String> {
    let target_u = target.replace(['-', '.'], "_");
    let mut names = vec![
        format!("{}_{}", variable, target),
        format!("{}_{}", variable, target_u),
    ];
    names.extend(
        ["HOST", "TARGET"]
            .iter()
            .map(|kind| format!("{}_{}", kind, variable)),
    );
    names.push(variable.to_owned());
    names
}

/// The core's sources relative to `root`, sorted; adds to `watched` the
/// lines that tell cargo what to watch.
fn core_sources(root: &Path, watched: &mut Vec<String>) -> Vec<PathBuf> {
    let mut sources = Vec::new();
    for folder in core_folders(root, watched) {
        let dir = root.join(&folder);
        // A folder of C++ alone is watched as a whole, so that an added or
        // removed file reruns this script; in one that holds Rust as well,
        // only the C++ files are.
        let only_cpp = !holds_rust(&dir);
        if only_cpp {
            watched.push(format!("cargo:rerun-if-changed={}", dir.display()));
        }
        for path in cpp_files(&dir) {
            if !only_cpp {
                watched.push(format!("cargo:rerun-if-changed={}", path.display()));
            }
            let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
            // Everything but the unit tests.
            if name.ends_with(".cpp") && !name.ends_with("_test.cpp") {
                sources.push(Path::new(&folder).join(name));
            }
        }
    }
    sources.sort();
    sources
}

/// One unit a job that cargo gives this script, up to three. A unit more
/// parses the standard headers again and instantiates again what the units
/// share: three units take about 0.7x the wall time of two for a tenth more
/// CPU, while a fourth gains little, as the files do not split evenly four
/// ways.
fn unit_count() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|jobs| jobs.parse::<usize>().ok())
        .map_or(1, |jobs| jobs.clamp(1, 3))
}

/// An estimate of what `source` costs to compile: its parentheses outside
/// comment lines, a count of calls and conditions. It follows the measured
/// cost of the core's files more closely than their size, which comments,
/// tables and long names swell.
fn compile_cost(source: &Path) -> u64 {
    let text = fs::read_to_string(source).unwrap_or_default();
    let code = text
        .lines()
        .filter(|line| !line.trim_start().starts_with("//"));
    code.map(|line| line.matches('(').count() as u64).sum()
}

/// Writes `count` unity files into `out_dir`, each including a share of
/// `sources` (relative to `root`, which is on the include path), balanced by
/// their estimated cost; gives their paths and names.
fn write_unity_files(
    root: &Path,
    sources: &[PathBuf],
    out_dir: &Path,
    count: usize,
) -> Vec<(PathBuf, String)> {
    let mut by_cost: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|source| (compile_cost(&root.join(source)), source))
        .collect();
    by_cost.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut shares: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for (cost, source) in by_cost {
        let lightest = shares
            .iter_mut()
            .min_by_key(|share| share.0)
            .expect("at least one unit");
        lightest.0 += cost;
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
            let parts: Vec<_> = source
                .components()
                .map(|part| part.as_os_str().to_string_lossy())
                .collect();
            text += &format!("#include \"{}\"\n", parts.join("/"));
        }
        let name = format!("kestrum_core_{}", index);
        units.push((
            write_file(&out_dir.join(format!("{}.cpp", name)), &text),
            name,
        ));
    }
    units
}

/// Writes `text` to `path` unless it already holds it (a rewrite would make
/// the unit look changed); gives the path.
fn write_file(path: &Path, text: &str) -> PathBuf {
    if fs::read_to_string(path).ok().as_deref() != Some(text) {
        if let Err(error) = fs::write(path, text) {
            panic!("cannot write {}: {}", path.display(), error);
        }
    }
    path.to_owned()
}

/// The C++ sources, headers, lists and included tables directly inside `dir`.
fn cpp_files(dir: &Path) -> Vec<PathBuf> {
    let entries = fs::read_dir(dir)
        .unwrap_or_else(|error| panic!("cannot read {}: {}", dir.display(), error));
    entries
        .filter_map(|entry| entry.ok().map(|entry| entry.path()))
        .filter(|path| {
            matches!(
                path.extension().and_then(|e| e.to_str()),
                Some("cpp") | Some("h") | Some("def") | Some("inc")
            )
        })
        .collect()
}

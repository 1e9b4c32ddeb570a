//! How build.rs turns the core's sources into objects: unity files, hot and
//! cold, compiled side by side. What each choice costs and saves, with the
//! commands that measure it: docs/benchmarks.md, "The clean build".
//!
//! Why unity files: one unit per file parses the standard headers once a
//! file, and the core is compiled in every clean build of a user's crate; a
//! few unity files parse them a few times.
//!
//! Why hot and cold: a crossing spends almost all of its instructions in the
//! few files of core_hot_files.txt; the others run once or twice a derive.
//! The hot files are compiled at -O1 and the cold ones at -Og, never in one
//! unit: the cold units compile much faster for derives barely slower. What
//! the units share (inline functions, templates) the linker takes from the
//! first unit it loads, and it loads units as symbols ask for them: first
//! the one with the entry points, so bridge/abi.cpp is a hot file (pinned in
//! the list), and the hot objects come first in the archive. With the entry
//! points in a cold unit, hot code would call -Og copies. (Clang treats -Og
//! as -O1: there the split only makes units.)
//!
//! Why as many units as jobs: a unit more parses the headers again, but a
//! core left idle on a free job costs more than that. A unit a job
//! that cargo gives the build script (`NUM_JOBS`), up to eight, and at least
//! one for each group, which share their units out by an estimate of what
//! each file costs. There are never more units than jobs but with one job,
//! when the two run one after the other; so no jobserver is needed (cc's
//! `parallel` feature would bring the `jobserver` and `libc` crates into
//! every clean build, before cc itself).
//!
//! Written for its own compile, which is on the critical path of every clean
//! build: plain loops over few types and few closures, so that rustc has few
//! generic functions to instantiate.

use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Stdio};

/// One unity file: a group's share of the sources.
pub struct Unit {
    /// The file's name without extension, also its object's.
    pub name: String,
    pub hot: bool,
    /// The sources it includes, relative to the include root.
    pub sources: Vec<String>,
}

/// What a unit costs to compile beside the files it includes, in the units
/// of `file_cost`: the core's headers and the standard ones they include,
/// parsed again in each unit. Their measured cost would be somewhat more,
/// but the parentheses undercount the hot files, and this value gives the
/// split whose slowest unit measured least on 8 jobs (docs/benchmarks.md,
/// "The clean build").
const UNIT_COST: u64 = 1000;

/// What `source` costs to compile, in units of about a quarter of a
/// millisecond with GCC: five a parenthesis outside comment lines at -O1, a
/// count of calls and conditions, which follows the measured cost of the
/// core's files more closely than their size (docs/benchmarks.md); four at
/// -Og, which optimises less.
fn file_cost(source: &Path, hot: bool) -> u64 {
    let text = fs::read_to_string(source).unwrap_or_default();
    let mut parentheses = 0;
    for line in text.lines() {
        if !line.trim_start().starts_with("//") {
            for byte in line.bytes() {
                parentheses += (byte == b'(') as u64;
            }
        }
    }
    parentheses * if hot { 5 } else { 4 }
}

/// Splits `sources` (relative to `root`) into `count` units (at least two),
/// the files of `hot_files` apart from the others, each group's cost shared
/// out evenly over its units by the estimate of `file_cost`: of the splits
/// between the groups, the one whose costliest unit costs least. A group
/// without files gets no unit.
pub fn plan(root: &Path, sources: &[String], hot_files: &[String], count: usize) -> Vec<Unit> {
    let count = count.max(2);
    let mut is_hot = Vec::new();
    let mut costs = Vec::new();
    let mut hot_count = 0;
    for source in sources {
        let hot = hot_files.contains(source);
        hot_count += hot as usize;
        is_hot.push(hot);
        costs.push(file_cost(&root.join(source), hot));
    }
    let hot_units = if hot_count == 0 {
        0
    } else if hot_count == sources.len() {
        count
    } else {
        // (the costliest unit's cost, the sum of the squares of all units'
        // costs, the hot units): of two splits with the same costliest unit,
        // the more even one.
        let mut best = (u64::MAX, u64::MAX, 1);
        for hot_units in 1..count {
            let (hot_slowest, hot_squares, _) = share_out(&costs, &is_hot, true, hot_units);
            let (cold_slowest, cold_squares, _) =
                share_out(&costs, &is_hot, false, count - hot_units);
            let split = (
                hot_slowest.max(cold_slowest),
                hot_squares + cold_squares,
                hot_units,
            );
            if split < best {
                best = split;
            }
        }
        best.2
    };
    let mut units = Vec::new();
    for (hot, group_units) in [(true, hot_units), (false, count - hot_units)] {
        let unit_of = share_out(&costs, &is_hot, hot, group_units).2;
        for index in 0..group_units {
            let mut unit = Unit {
                name: format!(
                    "kestrum_core_{}_{}",
                    if hot { "hot" } else { "cold" },
                    index
                ),
                hot,
                sources: Vec::new(),
            };
            for (file, source) in sources.iter().enumerate() {
                if is_hot[file] == hot && unit_of[file] == index {
                    unit.sources.push(source.clone());
                }
            }
            units.push(unit);
        }
    }
    units
}

/// Deals the files of one group (`is_hot[file] == hot`) out to `count`
/// units, the costliest file first to the cheapest unit so far (ties by
/// place in `costs`, so that the units never change from one run to the
/// next); gives the costliest unit's cost, the sum of the squares of the
/// units' costs (in thousands, so that it cannot overflow) and each file's
/// unit.
fn share_out(costs: &[u64], is_hot: &[bool], hot: bool, count: usize) -> (u64, u64, Vec<usize>) {
    let mut unit_costs = vec![UNIT_COST; count.max(1)];
    let mut unit_of = vec![usize::MAX; costs.len()];
    loop {
        let mut costliest = None;
        for file in 0..costs.len() {
            if is_hot[file] == hot && unit_of[file] == usize::MAX {
                match costliest {
                    Some(other) if costs[other] >= costs[file] => {}
                    _ => costliest = Some(file),
                }
            }
        }
        let file = match costliest {
            Some(file) => file,
            None => break,
        };
        let mut cheapest = 0;
        for unit in 1..unit_costs.len() {
            if unit_costs[unit] < unit_costs[cheapest] {
                cheapest = unit;
            }
        }
        unit_costs[cheapest] += costs[file];
        unit_of[file] = cheapest;
    }
    let mut slowest = 0;
    let mut squares = 0;
    for cost in unit_costs {
        slowest = slowest.max(cost);
        squares += (cost / 1000) * (cost / 1000);
    }
    (slowest, squares, unit_of)
}

/// Sorts a few names in place (insertion: no sort of std to instantiate).
pub fn sort(names: &mut [String]) {
    for i in 1..names.len() {
        let mut j = i;
        while j > 0 && names[j] < names[j - 1] {
            names.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// Writes each unit as `out_dir/NAME.cpp` and compiles it with `hot` or
/// `cold` into `out_dir/NAME.o` (`.obj` with MSVC), `at_once` at a time;
/// gives the objects in the order of `units`, or what the compilers said.
pub fn compile(
    units: &[Unit],
    hot: &cc::Tool,
    cold: &cc::Tool,
    out_dir: &Path,
    at_once: usize,
) -> Result<Vec<PathBuf>, String> {
    let mut objects = Vec::new();
    let mut said = String::new();
    for wave in units.chunks(at_once.max(1)) {
        let mut running = Vec::new();
        for unit in wave {
            let mut text = String::from(
                "// A share of the core's sources as one unit; written by build.rs.\n",
            );
            for source in &unit.sources {
                text += &format!("#include \"{}\"\n", source);
            }
            let source = write_file(&out_dir.join(format!("{}.cpp", unit.name)), &text);
            let compiler = if unit.hot { hot } else { cold };
            let object = object_path(compiler, out_dir, &unit.name);
            match start(compiler, &source, &object) {
                Ok(child) => running.push(child),
                Err(error) => {
                    said += &format!("cannot run {}: {}\n", compiler.path().display(), error)
                }
            }
            objects.push(object);
        }
        for child in running {
            if let Ok(output) = child.wait_with_output() {
                said += &String::from_utf8_lossy(&output.stdout);
                said += &String::from_utf8_lossy(&output.stderr);
            }
        }
    }
    // A compile that failed left no object: each is removed before its
    // compile, and a stand-in compiler may succeed without writing one.
    for object in &objects {
        if !object.exists() {
            return Err(said);
        }
    }
    Ok(objects)
}

/// Starts `compiler` on `source`, writing `object`, its output piped.
pub fn start(compiler: &cc::Tool, source: &Path, object: &Path) -> std::io::Result<Child> {
    // Gone first, so that an old object never passes for a new one.
    let _ = fs::remove_file(object);
    let mut command = compiler.to_command();
    if compiler.is_like_msvc() {
        command.arg("/nologo").arg("/c").arg(source);
        command.arg(format!("/Fo{}", object.display()));
    } else {
        command.arg("-c").arg(source).arg("-o").arg(object);
    }
    // MSVC writes its diagnostics to standard output, which cargo would read
    // as instructions.
    command.stdout(Stdio::piped()).stderr(Stdio::piped());
    command.spawn()
}

/// The object file `name` in `out_dir`, as `compiler` names objects.
pub fn object_path(compiler: &cc::Tool, out_dir: &Path, name: &str) -> PathBuf {
    let extension = if compiler.is_like_msvc() { "obj" } else { "o" };
    out_dir.join(format!("{}.{}", name, extension))
}

/// Writes `text` to `path` unless it already holds it (a rewrite would make
/// the unit look changed); gives the path.
pub fn write_file(path: &Path, text: &str) -> PathBuf {
    if fs::read_to_string(path).ok().as_deref() != Some(text) {
        if let Err(error) = fs::write(path, text) {
            panic!("cannot write {}: {}", path.display(), error);
        }
    }
    path.to_owned()
}

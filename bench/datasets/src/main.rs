//! Prints the data sets' table: every case's best time of seven batches,
//! kestrum's ratios against rmp-serde and against a copy of its bytes, rkyv's
//! figures and the sizes, in Markdown.
//!
//! `cargo run --release -- [--batches N] [--batch-ms MS] [--rounds N | --warm]
//! [--smoke]`. Each case is timed in a process of its own (`--time`), so
//! that what the allocator kept from the cases before it does not move its
//! figure: the best of three rounds (`--rounds`), the cases taking turns in
//! each. `--warm` times them all in this process instead, taking turns in
//! each batch.
//! `--smoke` runs every case once, untimed, as CI's check that each still
//! works. `--run SET/OPERATION/LIBRARY [--runs N]` runs one case N times
//! (default 10) and nothing else, for a profiler: callgrind's
//! `--toggle-collect='*run_for_profile*'` counts those runs alone.
//! `--time SET/OPERATION/LIBRARY` prints one case's best time in
//! nanoseconds, measured alone.

use std::path::Path;
use std::process::{Command, ExitCode};
use std::time::Duration;

use kestrum_datasets::{best_of, calibrate, Bench, Case, DataSets, Lib, Op};

struct Options {
    batches: usize,
    batch: Duration,
    smoke: bool,
    warm: bool,
    rounds: usize,
    run: Option<String>,
    time: Option<String>,
    runs: u64,
}

const USAGE: &str =
    "usage: kestrum-datasets [--batches N] [--batch-ms MS] [--rounds N | --warm] [--smoke]
       kestrum-datasets --run SET/OPERATION/LIBRARY [--runs N]
       kestrum-datasets --time SET/OPERATION/LIBRARY [--batches N] [--batch-ms MS]";

fn options() -> Result<Options, String> {
    let mut options = Options {
        batches: 7,
        batch: Duration::from_millis(50),
        smoke: false,
        warm: false,
        rounds: 3,
        run: None,
        time: None,
        runs: 10,
    };
    let mut args = std::env::args().skip(1);
    while let Some(arg) = args.next() {
        let mut number = |name: &str| -> Result<u64, String> {
            args.next()
                .and_then(|value| value.parse().ok())
                .filter(|&value| value > 0)
                .ok_or_else(|| format!("{} takes a positive number", name))
        };
        match arg.as_str() {
            "--batches" => options.batches = number("--batches")? as usize,
            "--batch-ms" => options.batch = Duration::from_millis(number("--batch-ms")?),
            "--smoke" => options.smoke = true,
            "--warm" => options.warm = true,
            "--rounds" => options.rounds = number("--rounds")? as usize,
            "--time" => {
                options.time = Some(args.next().ok_or("--time takes a case's name")?);
            }
            "--runs" => options.runs = number("--runs")?,
            "--run" => {
                options.run = Some(args.next().ok_or("--run takes a case's name")?);
            }
            "--help" | "-h" => return Err(String::new()),
            other => return Err(format!("unknown argument {}", other)),
        }
    }
    Ok(options)
}

/// A set's measured times, looked up by operation and library.
struct Measured<'a> {
    bench: &'a Bench<'a>,
    times: Vec<Duration>,
}

impl Measured<'_> {
    fn time(&self, op: Op, lib: Lib) -> f64 {
        let index = self
            .bench
            .cases
            .iter()
            .position(|case| case.op == op && case.lib == lib)
            .unwrap_or_else(|| panic!("{} has no case {}/{}", self.bench.name, op, lib));
        self.times[index].as_secs_f64()
    }

    fn has(&self, op: Op, lib: Lib) -> bool {
        self.bench
            .cases
            .iter()
            .any(|case| case.op == op && case.lib == lib)
    }

    fn size(&self, lib: Lib) -> f64 {
        self.bench
            .sizes
            .iter()
            .find(|(l, _)| *l == lib)
            .map(|(_, size)| *size as f64)
            .unwrap_or(f64::NAN)
    }

    fn ratio(&self, (op, lib): (Op, Lib), (base_op, base_lib): (Op, Lib)) -> String {
        if !self.has(op, lib) || !self.has(base_op, base_lib) {
            return "–".to_string();
        }
        format!("{:.2}", self.time(op, lib) / self.time(base_op, base_lib))
    }

    fn heading(&self) -> String {
        format!("{} ({})", self.bench.name, self.bench.summary)
    }
}

fn micros(time: Duration) -> String {
    let micros = time.as_secs_f64() * 1e6;
    if micros >= 100.0 {
        format!("{:.0}", micros)
    } else {
        format!("{:.2}", micros)
    }
}

fn print_set(set: &Measured) {
    println!("### {}\n", set.heading());
    println!("| operation | library | µs | vs rmp-serde |");
    println!("|---|---|---:|---:|");
    for (case, time) in set.bench.cases.iter().zip(&set.times) {
        let base = match case.op {
            Op::Serialize => (Op::Serialize, Lib::Rmp),
            Op::BorrowDeserialize => (Op::BorrowDeserialize, Lib::Rmp),
            Op::Deserialize | Op::Access => (Op::Deserialize, Lib::Rmp),
        };
        println!(
            "| {} | {} | {} | {} |",
            case.op,
            case.lib,
            micros(*time),
            set.ratio((case.op, case.lib), base)
        );
    }
    println!();
}

fn print_summary(sets: &[Measured]) {
    use Lib::*;
    use Op::*;
    println!("### kestrum against rmp-serde and memcpy\n");
    println!(
        "| set | serialize / rmp-serde | deserialize / rmp-serde | size / rmp-serde | serialize / memcpy of its bytes |"
    );
    println!("|---|---:|---:|---:|---:|");
    for set in sets {
        println!(
            "| {} | {} | {} | {:.2} | {} |",
            set.heading(),
            set.ratio((Serialize, Kestrum), (Serialize, Rmp)),
            set.ratio((Deserialize, Kestrum), (Deserialize, Rmp)),
            set.size(Kestrum) / set.size(Rmp),
            set.ratio((Serialize, Kestrum), (Serialize, Memcpy)),
        );
    }
    println!("\n### kestrum's other paths\n");
    println!(
        "| set | encode_into_slice / rmp-serde | encode_to_vec / rmp-serde | borrowed deserialize / rmp-serde's borrowed |"
    );
    println!("|---|---:|---:|---:|");
    for set in sets {
        println!(
            "| {} | {} | {} | {} |",
            set.bench.name,
            set.ratio((Serialize, KestrumSlice), (Serialize, Rmp)),
            set.ratio((Serialize, KestrumToVec), (Serialize, Rmp)),
            set.ratio((BorrowDeserialize, Kestrum), (BorrowDeserialize, Rmp)),
        );
    }
    println!("\n### rkyv (validated)\n");
    println!(
        "| set | rkyv serialize / rmp-serde | kestrum serialize / rkyv's | rkyv access / rmp-serde deserialize | rkyv access + deserialize / rmp-serde deserialize | rkyv size / rmp-serde |"
    );
    println!("|---|---:|---:|---:|---:|---:|");
    for set in sets {
        println!(
            "| {} | {} | {} | {} | {} | {:.2} |",
            set.bench.name,
            set.ratio((Serialize, Rkyv), (Serialize, Rmp)),
            set.ratio((Serialize, Kestrum), (Serialize, Rkyv)),
            set.ratio((Access, Rkyv), (Deserialize, Rmp)),
            set.ratio((Deserialize, Rkyv), (Deserialize, Rmp)),
            set.size(Rkyv) / set.size(Rmp),
        );
    }
    println!("\n### kestrum's entry points under both settings\n");
    println!(
        "| set | encode_into_slice / rkyv serialize | encode_to_vec / fastest peer serialize | encode_into_std_write (Vec) / encode_into_slice | encode_into_slice / memcpy | decode_from_slice / rkyv deserialize | decode_from_std_read(BufReader) / slice decode | decode_from_std_bufread(BufReader) / slice decode | stream iterator / slice decode | compact size / rmp-serde | compact serialize (slice) / standard | compact deserialize / standard |"
    );
    println!("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
    for set in sets {
        let fastest = [Rkyv, Rmp, Json]
            .into_iter()
            .min_by(|&a, &b| set.time(Serialize, a).total_cmp(&set.time(Serialize, b)))
            .unwrap();
        println!(
            "| {} | {} | {} ({}) | {} | {} | {} | {} | {} | {} | {:.2} | {} | {} |",
            set.bench.name,
            set.ratio((Serialize, KestrumSlice), (Serialize, Rkyv)),
            set.ratio((Serialize, KestrumToVec), (Serialize, fastest)),
            fastest,
            set.ratio((Serialize, KestrumWrite), (Serialize, KestrumSlice)),
            set.ratio((Serialize, KestrumSlice), (Serialize, Memcpy)),
            set.ratio((Deserialize, Kestrum), (Deserialize, Rkyv)),
            set.ratio((Deserialize, KestrumBufReader), (Deserialize, Kestrum)),
            set.ratio((Deserialize, KestrumBufRead), (Deserialize, Kestrum)),
            set.ratio((Deserialize, KestrumIter), (Deserialize, Kestrum)),
            set.size(KestrumCompact) / set.size(Rmp),
            set.ratio((Serialize, KestrumCompactSlice), (Serialize, KestrumSlice)),
            set.ratio((Deserialize, KestrumCompact), (Deserialize, Kestrum)),
        );
    }
    println!("\n### kestrum decoding from readers\n");
    println!(
        "| set | decode_from_slice (µs) | decode_from_std_read(BufReader) / slice | decode_from_std_read(&[u8]) / slice | decode_from_std_bufread(BufReader) / slice | stream iterator / slice |"
    );
    println!("|---|---:|---:|---:|---:|---:|");
    for set in sets {
        let slice = (Deserialize, Kestrum);
        println!(
            "| {} | {:.0} | {} | {} | {} | {} |",
            set.bench.name,
            set.time(Deserialize, Kestrum) * 1e6,
            set.ratio((Deserialize, KestrumBufReader), slice),
            set.ratio((Deserialize, KestrumRead), slice),
            set.ratio((Deserialize, KestrumBufRead), slice),
            set.ratio((Deserialize, KestrumIter), slice),
        );
    }
    println!("\n### Sizes (bytes)\n");
    let libs = [Kestrum, KestrumCompact, Rkyv, Rmp, Json];
    let names: Vec<String> = libs.iter().map(Lib::to_string).collect();
    println!("| set | {} |", names.join(" | "));
    println!("|---|{}", "---:|".repeat(libs.len()));
    for set in sets {
        let sizes: Vec<String> = libs
            .iter()
            .map(|&lib| format!("{}", set.size(lib)))
            .collect();
        println!("| {} | {} |", set.bench.name, sizes.join(" | "));
    }
}

/// The case named `SET/OPERATION/LIBRARY`.
fn find_case<'b, 'a>(benches: &'b mut [Bench<'a>], name: &str) -> Option<&'b mut Case<'a>> {
    benches.iter_mut().find_map(|bench| {
        let set = bench.name;
        bench
            .cases
            .iter_mut()
            .find(|case| format!("{}/{}", set, case.name()) == name)
    })
}

/// One case's best time per run, calibrated and measured in this process
/// with no other case run before it.
fn time_alone(case: &mut Case<'_>, options: &Options) -> Duration {
    let cases = std::slice::from_mut(case);
    let iterations = calibrate(cases, options.batch);
    best_of(cases, options.batches, &iterations)[0]
}

/// The case `name`'s best time per run, measured in a fresh process of this
/// program (`--time`).
fn time_in_child(program: &Path, name: &str, options: &Options) -> Result<Duration, String> {
    let output = Command::new(program)
        .args(["--time", name])
        .args(["--batches", &options.batches.to_string()])
        .args(["--batch-ms", &options.batch.as_millis().to_string()])
        .output()
        .map_err(|error| format!("{}: {}", name, error))?;
    let text = String::from_utf8_lossy(&output.stdout);
    match text.trim().parse::<u64>() {
        Ok(nanos) if output.status.success() => Ok(Duration::from_nanos(nanos)),
        _ => Err(format!(
            "{}: {}{}",
            name,
            text,
            String::from_utf8_lossy(&output.stderr)
        )),
    }
}

/// Every case of `bench` timed in fresh processes: the best of `--rounds`
/// rounds, the cases taking turns in each.
fn time_fresh(bench: &Bench<'_>, options: &Options) -> Result<Vec<Duration>, String> {
    let program = std::env::current_exe().map_err(|error| error.to_string())?;
    let mut best = vec![Duration::MAX; bench.cases.len()];
    for _ in 0..options.rounds {
        for (case, best) in bench.cases.iter().zip(&mut best) {
            let name = format!("{}/{}", bench.name, case.name());
            *best = (*best).min(time_in_child(&program, &name, options)?);
        }
    }
    Ok(best)
}

/// Runs `case` `runs` times; a function of its own so that a profiler can
/// count these runs alone.
#[inline(never)]
fn run_for_profile(case: &mut Case<'_>, runs: u64) -> usize {
    (0..runs).map(|_| std::hint::black_box(case.run())).sum()
}

fn main() -> ExitCode {
    let options = match options() {
        Ok(options) => options,
        Err(message) => {
            if !message.is_empty() {
                eprintln!("{}", message);
            }
            eprintln!("{}", USAGE);
            return ExitCode::from(2);
        }
    };
    let sets = DataSets::generate();
    let mut benches = sets.benches();
    if let Some(name) = options.run.as_ref().or(options.time.as_ref()) {
        let Some(case) = find_case(&mut benches, name) else {
            eprintln!("no case {}; the cases are:", name);
            for bench in &benches {
                for case in &bench.cases {
                    eprintln!("  {}/{}", bench.name, case.name());
                }
            }
            return ExitCode::from(2);
        };
        if options.time.is_some() {
            println!("{}", time_alone(case, &options).as_nanos());
        } else {
            run_for_profile(case, options.runs);
        }
        return ExitCode::SUCCESS;
    }
    let mut measured = Vec::new();
    for bench in &mut benches {
        let times = if options.smoke {
            let once = vec![1; bench.cases.len()];
            best_of(&mut bench.cases, 1, &once)
        } else if options.warm {
            let iterations = calibrate(&mut bench.cases, options.batch);
            best_of(&mut bench.cases, options.batches, &iterations)
        } else {
            match time_fresh(bench, &options) {
                Ok(times) => times,
                Err(message) => {
                    eprintln!("timing a case failed: {}", message);
                    return ExitCode::FAILURE;
                }
            }
        };
        measured.push(times);
    }
    let measured: Vec<Measured> = benches
        .iter()
        .zip(measured)
        .map(|(bench, times)| Measured { bench, times })
        .collect();
    if options.smoke {
        let cases: usize = benches.iter().map(|bench| bench.cases.len()).sum();
        println!(
            "smoke: {} cases on {} data sets ran once; every encoding read back",
            cases,
            benches.len()
        );
        return ExitCode::SUCCESS;
    }
    let how = if options.warm {
        "all cases in one process, taking turns in each batch".to_string()
    } else {
        format!(
            "each case in a process of its own, the best of {} rounds",
            options.rounds
        )
    };
    println!(
        "Best of {} batches of about {} ms each, per run; {}.\n",
        options.batches,
        options.batch.as_millis(),
        how
    );
    print_summary(&measured);
    println!();
    for set in &measured {
        print_set(set);
    }
    ExitCode::SUCCESS
}

//! kestrum-inspect kept true to the runtime. Random values of the types
//! below are encoded by the runtime; the inspector, reading this very file
//! for the types' definitions, decodes the bytes into value text and encodes
//! that text back: the same bytes, and the same text when decoded again,
//! under each setting. Cut and damaged bytes fail in the inspector when and
//! where (at the same byte) they fail in the runtime, and what the runtime
//! still reads, the inspector reads as far.
//!
//! The inspector is the one named by `KESTRUM_INSPECT`, or one built here
//! with CMake into the test's target directory (in release, without the C++
//! tests), once a run.

use std::borrow::Cow;
use std::collections::{BTreeMap, BTreeSet, VecDeque};
use std::net::{IpAddr, Ipv4Addr, Ipv6Addr};
use std::num::{NonZeroU32, Wrapping};
use std::ops::{Bound, Range};
use std::path::PathBuf;
use std::process::Command;
use std::sync::OnceLock;
use std::time::Duration;

use kestrum::{Decode, Encode, Framed};
use proptest::collection::{btree_map, btree_set, vec, vec_deque};
use proptest::prelude::*;

/// A derived enum, recursive through a `Vec` and a `Box`.
#[derive(Debug, Clone, PartialEq, Encode, Decode)]
enum Event {
    Tick,
    Move(i32, i16),
    Say(String),
    Batch(Vec<Event>),
    Boxed(Box<Event>),
}

#[derive(Debug, Clone, PartialEq, Encode, Decode)]
struct Small(u8, i64);

/// Every kind of value the inspector reads, in one struct.
#[derive(Debug, Clone, PartialEq, Encode, Decode)]
pub struct Record {
    id: u64,
    name: String,
    score: f64,
    ratio: f32,
    tags: BTreeSet<u16>,
    map: BTreeMap<String, Option<i8>>,
    when: Duration,
    flags: [bool; 3],
    wide: (u128, i128),
    letter: char,
    ip: IpAddr,
    range: Range<u32>,
    result: Result<u8, String>,
    path: PathBuf,
    deque: VecDeque<i64>,
    count: NonZeroU32,
    bound: Bound<u16>,
    events: Vec<Event>,
    label: Cow<'static, str>,
    wrapped: Wrapping<u16>,
    unit: (),
    small: Option<Box<Small>>,
    framed: Framed<Small>,
}

/// A generic type, instantiated by the root type the inspector is given.
#[derive(Debug, Clone, PartialEq, Encode, Decode)]
struct Generic<T, const N: usize> {
    items: [T; N],
    rest: Vec<T>,
}

type Pairs = Vec<(String, char)>;

fn event() -> BoxedStrategy<Event> {
    let leaf = prop_oneof![
        Just(Event::Tick),
        any::<(i32, i16)>().prop_map(|(x, y)| Event::Move(x, y)),
        "\\PC{0,8}".prop_map(Event::Say),
    ];
    leaf.prop_recursive(3, 12, 3, |inner| {
        prop_oneof![
            vec(inner.clone(), 0..3).prop_map(Event::Batch),
            inner.prop_map(|event| Event::Boxed(Box::new(event))),
        ]
    })
    .boxed()
}

fn ip() -> impl Strategy<Value = IpAddr> {
    prop_oneof![
        any::<[u8; 4]>().prop_map(|octets| IpAddr::V4(Ipv4Addr::from(octets))),
        any::<[u8; 16]>().prop_map(|octets| IpAddr::V6(Ipv6Addr::from(octets))),
    ]
}

fn bound() -> impl Strategy<Value = Bound<u16>> {
    prop_oneof![
        any::<u16>().prop_map(Bound::Included),
        any::<u16>().prop_map(Bound::Excluded),
        Just(Bound::Unbounded),
    ]
}

fn record() -> impl Strategy<Value = Record> {
    let head = (
        any::<u64>(),
        "\\PC{0,12}",
        any::<f64>(),
        any::<f32>(),
        btree_set(any::<u16>(), 0..4),
        btree_map("[a-z]{0,4}", any::<Option<i8>>(), 0..4),
        (any::<u64>(), 0..1_000_000_000u32).prop_map(|(s, n)| Duration::new(s, n)),
        any::<[bool; 3]>(),
        any::<(u128, i128)>(),
        any::<char>(),
        ip(),
    );
    let tail = (
        any::<(u32, u32)>().prop_map(|(a, b)| a..b),
        prop_oneof![any::<u8>().prop_map(Ok), "\\PC{0,4}".prop_map(Err)],
        "[a-z/]{0,8}".prop_map(PathBuf::from),
        vec_deque(any::<i64>(), 0..4),
        (1..=u32::MAX).prop_map(|n| NonZeroU32::new(n).unwrap()),
        bound(),
        vec(event(), 0..3),
        "\\PC{0,6}".prop_map(Cow::Owned),
        any::<u16>().prop_map(Wrapping),
        proptest::option::of(any::<(u8, i64)>().prop_map(|(a, b)| Box::new(Small(a, b)))),
        any::<(u8, i64)>().prop_map(|(a, b)| Framed(Small(a, b))),
    );
    (head, tail).prop_map(|(h, t)| Record {
        id: h.0,
        name: h.1,
        score: h.2,
        ratio: h.3,
        tags: h.4,
        map: h.5,
        when: h.6,
        flags: h.7,
        wide: h.8,
        letter: h.9,
        ip: h.10,
        range: t.0,
        result: t.1,
        path: t.2,
        deque: t.3,
        count: t.4,
        bound: t.5,
        events: t.6,
        label: t.7,
        wrapped: t.8,
        unit: (),
        small: t.9,
        framed: t.10,
    })
}

fn generic() -> impl Strategy<Value = Generic<i16, 3>> {
    (any::<[i16; 3]>(), vec(any::<i16>(), 0..5)).prop_map(|(items, rest)| Generic { items, rest })
}

fn pairs() -> impl Strategy<Value = Pairs> {
    vec(("\\PC{0,5}", any::<char>()), 0..4)
}

/// The inspector binary: `KESTRUM_INSPECT`, or one built here once.
fn inspector() -> &'static str {
    static PATH: OnceLock<String> = OnceLock::new();
    PATH.get_or_init(|| {
        if let Ok(path) = std::env::var("KESTRUM_INSPECT") {
            return path;
        }
        let repo = concat!(env!("CARGO_MANIFEST_DIR"), "/../..");
        let build = concat!(env!("CARGO_TARGET_TMPDIR"), "/kestrum-inspect");
        let configure = Command::new("cmake")
            .args(["-S", repo, "-B", build, "-DKESTRUM_TESTS=OFF"])
            .args(["-DCMAKE_BUILD_TYPE=Release"])
            .output()
            .expect("cmake, to build kestrum-inspect (or set KESTRUM_INSPECT)");
        assert!(configure.status.success(), "{:?}", configure);
        let built = Command::new("cmake")
            .args(["--build", build, "--target", "kestrum-inspect", "-j", "4"])
            .output()
            .expect("cmake --build");
        assert!(built.status.success(), "{:?}", built);
        format!("{}/kestrum-inspect", build)
    })
}

const THIS_FILE: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/runtime.rs");

fn hex(bytes: &[u8]) -> String {
    let digits: Vec<String> = bytes.iter().map(|byte| format!("{:02x}", byte)).collect();
    digits.join(" ")
}

struct Run {
    status: i32,
    out: String,
    err: String,
}

fn run(args: &[&str]) -> Run {
    let output = Command::new(inspector())
        .args(args)
        .output()
        .expect("kestrum-inspect runs");
    Run {
        status: output.status.code().unwrap_or(-1),
        out: String::from_utf8(output.stdout).expect("text out"),
        err: String::from_utf8(output.stderr).expect("text err"),
    }
}

/// A setting of the runtime, and the inspector's name for it.
#[derive(Clone, Copy)]
enum Setting {
    Standard,
    Compact,
}

const SETTINGS: [Setting; 2] = [Setting::Standard, Setting::Compact];

impl Setting {
    fn name(self) -> &'static str {
        match self {
            Setting::Standard => "standard",
            Setting::Compact => "compact",
        }
    }

    fn encode<T: Encode>(self, value: &T) -> Vec<u8> {
        match self {
            Setting::Standard => kestrum::encode_to_vec_with(value, kestrum::config::standard()),
            Setting::Compact => kestrum::encode_to_vec_with(value, kestrum::config::compact()),
        }
        .unwrap()
    }

    fn decode<T: Decode>(self, bytes: &[u8]) -> Result<(T, usize), kestrum::error::DecodeError> {
        match self {
            Setting::Standard => {
                kestrum::decode_from_slice_with(bytes, (), kestrum::config::standard())
            }
            Setting::Compact => {
                kestrum::decode_from_slice_with(bytes, (), kestrum::config::compact())
            }
        }
    }
}

/// `kestrum-inspect COMMAND` on this file's `root` type, its bytes as hex.
fn inspect(command: &str, root: &str, setting: Setting, input: &str) -> Run {
    run(&[
        command,
        "--type",
        root,
        "--setting",
        setting.name(),
        THIS_FILE,
        "--hex",
        input,
    ])
}

fn decode(root: &str, setting: Setting, bytes: &[u8]) -> Run {
    inspect("decode", root, setting, &hex(bytes))
}

/// The offset of an inspector's `error at byte N: ...`.
fn error_offset(err: &str) -> Option<usize> {
    let rest = err.strip_prefix("error at byte ")?;
    rest[..rest.find(':')?].parse().ok()
}

/// Decode then encode gives back the bytes, under each setting.
fn check_round_trip<T: Encode>(root: &str, value: &T) {
    for setting in SETTINGS {
        let bytes = setting.encode(value);
        let decoded = decode(root, setting, &bytes);
        assert_eq!(decoded.status, 0, "{}\n{}", decoded.err, decoded.out);
        assert_eq!(decoded.err, "");
        let encoded = inspect("encode", root, setting, &decoded.out);
        assert_eq!(encoded.status, 0, "{}\n{}", encoded.err, decoded.out);
        assert_eq!(encoded.out.trim_end(), hex(&bytes), "{}", decoded.out);
        let again = decode(root, setting, &bytes);
        assert_eq!(again.out, decoded.out);
    }
}

/// The inspector fails at the byte the runtime's error names.
fn check_same_failure(runtime: &kestrum::error::DecodeError, inspected: &Run, what: &str) {
    assert_eq!(
        inspected.status, 1,
        "{}: the runtime says {}",
        what, runtime
    );
    let offset = error_offset(&inspected.err).expect(&inspected.err);
    assert_eq!(
        Some(offset),
        runtime.offset(),
        "{}: the runtime says {}; the inspector {}",
        what,
        runtime,
        inspected.err
    );
}

/// Bytes cut at `cut` and with the byte at `damage` changed: the inspector
/// fails where the runtime fails, and reads as far where it succeeds.
fn check_broken<T: Encode + Decode>(
    root: &str,
    value: &T,
    cut: prop::sample::Index,
    damage: prop::sample::Index,
    with: u8,
) {
    for setting in SETTINGS {
        let bytes = setting.encode(value);
        if bytes.is_empty() {
            return;
        }
        let short = &bytes[..cut.index(bytes.len())];
        let error = setting
            .decode::<T>(short)
            .err()
            .expect("cut bytes do not decode");
        check_same_failure(&error, &decode(root, setting, short), "cut");

        let mut damaged = bytes.clone();
        damaged[damage.index(bytes.len())] ^= with | 1;
        let inspected = decode(root, setting, &damaged);
        match setting.decode::<T>(&damaged) {
            Ok((_, read)) => {
                assert_eq!(inspected.status, 0, "{}", inspected.err);
                let left = damaged.len() - read;
                if left == 0 {
                    assert_eq!(inspected.err, "");
                } else {
                    assert_eq!(
                        inspected.err,
                        format!(
                            "{} bytes left over after the value, from byte {}\n",
                            left, read
                        )
                    );
                }
            }
            Err(error) => check_same_failure(&error, &inspected, "damaged"),
        }
    }
}

proptest! {
    #![proptest_config(ProptestConfig::with_cases(48))]

    #[test]
    fn records_round_trip(value in record()) {
        check_round_trip("Record", &value);
    }

    #[test]
    fn events_round_trip(value in event()) {
        check_round_trip("Event", &value);
    }

    #[test]
    fn generics_and_aliases_round_trip(g in generic(), p in pairs()) {
        check_round_trip("Generic<i16, 3>", &g);
        check_round_trip("Pairs", &p);
    }

    #[test]
    fn broken_records_fail_alike(value in record(), cut: prop::sample::Index, damage: prop::sample::Index, with: u8) {
        check_broken("Record", &value, cut, damage, with);
    }

    #[test]
    fn broken_events_fail_alike(value in event(), cut: prop::sample::Index, damage: prop::sample::Index, with: u8) {
        check_broken("Event", &value, cut, damage, with);
    }
}

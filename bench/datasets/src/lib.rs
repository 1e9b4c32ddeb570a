//! The three data sets the Rust community compares serialization libraries
//! on (`log`, `mesh`, `minecraft_savedata`) and a set of many small records
//! (`records`), generated from a fixed seed,
//! and the operations measured on them for kestrum and its peers: rkyv 0.7
//! (validated), MessagePack (`rmp-serde`) and JSON (`serde_json`), with a
//! copy of kestrum's bytes as the floor.
//!
//! The criterion benchmark (`benches/datasets.rs`) and the table
//! (`src/main.rs`) run the same [`Case`]s.

pub mod log;
pub mod mesh;
pub mod minecraft;
pub mod records;
pub mod rng;

use std::fmt;
use std::time::{Duration, Instant};

use rkyv::ser::serializers::{
    AlignedSerializer, AllocScratch, CompositeSerializer, FallbackScratch, HeapScratch,
    SharedSerializeMap,
};
use rkyv::ser::Serializer as _;
use rkyv::validation::validators::DefaultValidator;
use rkyv::{AlignedVec, Deserialize as _};

/// The seed of every data set.
pub const SEED: u64 = 0x6b65_7374_7275_6d21;

/// What a case measures.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Op {
    /// Writes the whole set into a buffer.
    Serialize,
    /// Reads the set back as owned values.
    Deserialize,
    /// Reads the borrowing twin, whose strings point into the input.
    BorrowDeserialize,
    /// rkyv's validated access to the archive, without deserializing.
    Access,
}

impl fmt::Display for Op {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            Op::Serialize => "serialize",
            Op::Deserialize => "deserialize",
            Op::BorrowDeserialize => "borrowed deserialize",
            Op::Access => "validated access",
        })
    }
}

/// Who does the work.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Lib {
    /// kestrum writing into a reused `Vec<u8>` through an `Encoder`, or
    /// decoding with `decode_from_slice` / `borrow_decode_from_slice`.
    Kestrum,
    /// kestrum's `encode_into_slice` into a preallocated buffer.
    KestrumSlice,
    /// kestrum's `encode_to_vec`: a new vector each time.
    KestrumToVec,
    /// kestrum's `encode_into_std_write` into a reused `Vec`.
    KestrumWrite,
    /// kestrum's `decode_from_std_read` from a `BufReader` over the bytes.
    KestrumBufReader,
    /// kestrum's `decode_from_std_read` from the bytes as a plain `Read`
    /// (`&[u8]`).
    KestrumRead,
    /// kestrum's `decode_from_std_bufread` from a `BufReader` over the bytes.
    KestrumBufRead,
    /// kestrum's `decode_iter_from_std_read` over the bytes: its first value.
    KestrumIter,
    /// The compact setting (`config::compact()`): into a reused vector,
    /// decoding from a slice.
    KestrumCompact,
    /// The compact setting's `encode_into_slice_with`.
    KestrumCompactSlice,
    /// The compact setting's `encode_to_vec_with`.
    KestrumCompactToVec,
    /// The compact setting's `encode_into_std_write_with` into a reused `Vec`.
    KestrumCompactWrite,
    /// rkyv 0.7 into a reused `AlignedVec`; reading is validated.
    Rkyv,
    /// MessagePack through `rmp-serde`, structs as arrays.
    Rmp,
    /// JSON through `serde_json`.
    Json,
    /// A copy of kestrum's bytes into a reused buffer: the floor of any
    /// serializer that writes them.
    Memcpy,
}

impl fmt::Display for Lib {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            Lib::Kestrum => "kestrum",
            Lib::KestrumSlice => "kestrum encode_into_slice",
            Lib::KestrumToVec => "kestrum encode_to_vec",
            Lib::KestrumWrite => "kestrum encode_into_std_write",
            Lib::KestrumBufReader => "kestrum decode_from_std_read(BufReader)",
            Lib::KestrumRead => "kestrum decode_from_std_read(&[u8])",
            Lib::KestrumBufRead => "kestrum decode_from_std_bufread(BufReader)",
            Lib::KestrumIter => "kestrum decode_iter_from_std_read",
            Lib::KestrumCompact => "kestrum compact",
            Lib::KestrumCompactSlice => "kestrum compact encode_into_slice",
            Lib::KestrumCompactToVec => "kestrum compact encode_to_vec",
            Lib::KestrumCompactWrite => "kestrum compact encode_into_std_write",
            Lib::Rkyv => "rkyv",
            Lib::Rmp => "rmp-serde",
            Lib::Json => "serde_json",
            Lib::Memcpy => "memcpy",
        })
    }
}

/// One operation on one data set, ready to run again and again.
pub struct Case<'a> {
    pub op: Op,
    pub lib: Lib,
    run: Box<dyn FnMut() -> usize + 'a>,
}

impl<'a> Case<'a> {
    fn new(op: Op, lib: Lib, run: impl FnMut() -> usize + 'a) -> Self {
        Case {
            op,
            lib,
            run: Box::new(run),
        }
    }

    /// Runs the operation once; the result (a length or a count) only keeps
    /// the work from being optimized away.
    #[inline]
    pub fn run(&mut self) -> usize {
        (self.run)()
    }

    /// The case's name for criterion, without spaces so that it can be
    /// typed as a filter: `borrowed_deserialize/kestrum`.
    pub fn name(&self) -> String {
        format!("{}/{}", self.op, self.lib).replace(' ', "_")
    }
}

/// Encodes `value` with kestrum into `buffer`, replacing its contents: the
/// runtime's `VecEncoder` over a vector kept between runs, as the serde
/// peers' writers are given one.
pub fn kestrum_into<T: kestrum::Encode + ?Sized>(value: &T, buffer: &mut Vec<u8>) -> usize {
    buffer.clear();
    let mut encoder = kestrum::enc::VecEncoder::from_vec(std::mem::take(buffer));
    value
        .encode(&mut encoder)
        .expect("encoding into memory does not fail");
    *buffer = encoder.into_vec();
    buffer.len()
}

type RkyvSerializer = CompositeSerializer<
    AlignedSerializer<AlignedVec>,
    FallbackScratch<HeapScratch<4096>, AllocScratch>,
    SharedSerializeMap,
>;

/// rkyv's serializer with its output and scratch space kept between runs.
pub struct RkyvBuffer {
    parts: Option<(
        AlignedVec,
        FallbackScratch<HeapScratch<4096>, AllocScratch>,
        SharedSerializeMap,
    )>,
}

impl Default for RkyvBuffer {
    fn default() -> Self {
        RkyvBuffer {
            parts: Some(Default::default()),
        }
    }
}

impl RkyvBuffer {
    /// Serializes `value`, replacing what the buffer held; returns the
    /// archive's length.
    pub fn serialize<T: rkyv::Serialize<RkyvSerializer>>(&mut self, value: &T) -> usize {
        let (mut bytes, scratch, shared) = self.parts.take().expect("parts are put back");
        bytes.clear();
        let mut serializer =
            CompositeSerializer::new(AlignedSerializer::new(bytes), scratch, shared);
        serializer
            .serialize_value(value)
            .expect("serializing into memory does not fail");
        let (bytes, scratch, shared) = serializer.into_components();
        let bytes = bytes.into_inner();
        let len = bytes.len();
        self.parts = Some((bytes, scratch, shared));
        len
    }

    /// The archive of the last [`serialize`](Self::serialize).
    pub fn bytes(&self) -> &AlignedVec {
        &self.parts.as_ref().expect("parts are put back").0
    }
}

/// What a data set's owned type must support to be measured.
pub trait Owned:
    PartialEq
    + kestrum::Encode
    + kestrum::Decode
    + serde::Serialize
    + serde::de::DeserializeOwned
    + rkyv::Archive
    + rkyv::Serialize<RkyvSerializer>
{
    /// Checks an rkyv archive of `Self` and returns its root.
    fn rkyv_access(bytes: &[u8]) -> &Self::Archived;
    /// Deserializes an archived `Self`.
    fn rkyv_deserialize(archived: &Self::Archived) -> Self;
}

impl<T> Owned for T
where
    T: PartialEq
        + kestrum::Encode
        + kestrum::Decode
        + serde::Serialize
        + serde::de::DeserializeOwned
        + rkyv::Archive
        + rkyv::Serialize<RkyvSerializer>,
    T::Archived: for<'a> bytecheck::CheckBytes<DefaultValidator<'a>>
        + rkyv::Deserialize<T, rkyv::Infallible>,
{
    #[inline]
    fn rkyv_access(bytes: &[u8]) -> &Self::Archived {
        rkyv::check_archived_root::<T>(bytes).expect("the archive is valid")
    }

    #[inline]
    fn rkyv_deserialize(archived: &Self::Archived) -> Self {
        match archived.deserialize(&mut rkyv::Infallible) {
            Ok(value) => value,
            Err(never) => match never {},
        }
    }
}

/// A set with a borrowing twin: the same data with `&str` for `String`.
pub trait Twin: Owned {
    type View<'a>: PartialEq
        + kestrum::Encode
        + kestrum::BorrowDecode<'a>
        + serde::Serialize
        + serde::Deserialize<'a>
    where
        Self: 'a;

    /// The twin of `self`, borrowing its strings.
    fn view(&self) -> Self::View<'_>;
}

impl Twin for log::Logs {
    type View<'a> = log::LogsBorrowed<'a>;

    fn view(&self) -> Self::View<'_> {
        self.borrowed()
    }
}

impl Twin for minecraft::Players {
    type View<'a> = minecraft::PlayersBorrowed<'a>;

    fn view(&self) -> Self::View<'_> {
        self.borrowed()
    }
}

/// Each set's kestrum encoding: its length and its FNV-1a digest.
const PINNED_BYTES: [(&str, usize, u64); 4] = [
    ("log", 1_269_180, 0xa750_f5ec_c153_254b),
    ("mesh", 6_000_008, 0x8054_891f_1569_e1d5),
    ("minecraft_savedata", 3_720_074, 0xb325_11c1_2978_eaa8),
    ("records", 1_382_657, 0x57d9_e850_ff06_9a97),
];

/// The 64-bit FNV-1a digest of `bytes`.
fn fnv1a(bytes: &[u8]) -> u64 {
    bytes.iter().fold(0xcbf2_9ce4_8422_2325, |hash, &byte| {
        (hash ^ u64::from(byte)).wrapping_mul(0x0100_0000_01b3)
    })
}

/// A data set with its encoding in every format, each checked to read back
/// as the value.
pub struct Set<T> {
    pub name: &'static str,
    pub value: T,
    pub kestrum: Vec<u8>,
    /// kestrum's bytes under the compact setting.
    pub compact: Vec<u8>,
    pub rkyv: AlignedVec,
    pub rmp: Vec<u8>,
    pub json: Vec<u8>,
}

/// Panics with `what` unless `ok`; the values are too large to print.
fn check(ok: bool, set: &str, what: &str) {
    assert!(ok, "{}: {}", set, what);
}

impl<T: Owned> Set<T> {
    /// Encodes `value` in every format and checks that each reads back.
    pub fn new(name: &'static str, value: T) -> Self {
        let kestrum = kestrum::encode_to_vec(&value).expect("encoding into memory does not fail");
        let mut reused = Vec::new();
        kestrum_into(&value, &mut reused);
        check(reused == kestrum, name, "the reused vector's bytes differ");
        let mut slice = vec![0; kestrum.len()];
        let written = kestrum::encode_into_slice(&value, &mut slice).expect("the buffer fits");
        check(
            written == kestrum.len() && slice == kestrum,
            name,
            "encode_into_slice's bytes differ",
        );
        check(
            kestrum::encoded_size(&value).ok() == Some(kestrum.len()),
            name,
            "encoded_size is not the encoding's length",
        );
        let decoded = kestrum::decode_from_slice::<T, ()>(&kestrum, ());
        check(
            matches!(&decoded, Ok((v, read)) if *v == value && *read == kestrum.len()),
            name,
            "kestrum does not read its bytes back",
        );
        // The sets are generated from a fixed seed, so their bytes are fixed
        // too: a difference means kestrum's format changed.
        let pinned = PINNED_BYTES.iter().find(|(set, _, _)| *set == name);
        check(
            pinned == Some(&(name, kestrum.len(), fnv1a(&kestrum))),
            name,
            "kestrum's bytes are not the pinned ones",
        );

        let compact = kestrum::encode_to_vec_with(&value, kestrum::config::compact())
            .expect("encoding into memory does not fail");
        let decoded = kestrum::decode_from_slice_exact_with::<T, (), _>(
            &compact,
            (),
            kestrum::config::compact(),
        );
        check(
            decoded.ok().as_ref() == Some(&value),
            name,
            "kestrum does not read its compact bytes back",
        );

        let mut rkyv = RkyvBuffer::default();
        rkyv.serialize(&value);
        let rkyv = rkyv.bytes().clone();
        check(
            T::rkyv_deserialize(T::rkyv_access(&rkyv)) == value,
            name,
            "rkyv does not read its archive back",
        );

        let rmp = rmp_serde::to_vec(&value).expect("serializing into memory does not fail");
        check(
            rmp_serde::from_slice::<T>(&rmp).ok().as_ref() == Some(&value),
            name,
            "rmp-serde does not read its bytes back",
        );

        let json = serde_json::to_vec(&value).expect("serializing into memory does not fail");
        check(
            serde_json::from_slice::<T>(&json).ok().as_ref() == Some(&value),
            name,
            "serde_json does not read its text back",
        );

        Set {
            name,
            value,
            kestrum,
            compact,
            rkyv,
            rmp,
            json,
        }
    }

    /// The encoded size in each format.
    pub fn sizes(&self) -> Vec<(Lib, usize)> {
        vec![
            (Lib::Kestrum, self.kestrum.len()),
            (Lib::KestrumCompact, self.compact.len()),
            (Lib::Rkyv, self.rkyv.len()),
            (Lib::Rmp, self.rmp.len()),
            (Lib::Json, self.json.len()),
        ]
    }

    /// Serializing and owned deserializing, in every format.
    pub fn cases(&self) -> Vec<Case<'_>> {
        let value = &self.value;
        let capacity = self.json.len();
        let buffer = move || Vec::<u8>::with_capacity(capacity);
        let mut cases = Vec::new();

        let mut out = buffer();
        cases.push(Case::new(Op::Serialize, Lib::Kestrum, move || {
            kestrum_into(value, &mut out)
        }));
        let mut out = vec![0u8; self.kestrum.len()];
        cases.push(Case::new(Op::Serialize, Lib::KestrumSlice, move || {
            kestrum::encode_into_slice(value, &mut out).expect("the buffer fits")
        }));
        cases.push(Case::new(Op::Serialize, Lib::KestrumToVec, move || {
            kestrum::encode_to_vec(value)
                .expect("encoding into memory does not fail")
                .len()
        }));
        let mut out = buffer();
        cases.push(Case::new(Op::Serialize, Lib::KestrumWrite, move || {
            out.clear();
            kestrum::encode_into_std_write(value, &mut out)
                .expect("writing to memory does not fail")
        }));
        let compact = kestrum::config::compact();
        let mut out = buffer();
        cases.push(Case::new(Op::Serialize, Lib::KestrumCompact, move || {
            out.clear();
            let mut encoder =
                kestrum::enc::VecEncoder::with_config(std::mem::take(&mut out), compact);
            value
                .encode(&mut encoder)
                .expect("encoding into memory does not fail");
            out = encoder.into_vec();
            out.len()
        }));
        let mut out = vec![0u8; self.compact.len()];
        cases.push(Case::new(
            Op::Serialize,
            Lib::KestrumCompactSlice,
            move || {
                kestrum::encode_into_slice_with(value, &mut out, compact).expect("the buffer fits")
            },
        ));
        cases.push(Case::new(
            Op::Serialize,
            Lib::KestrumCompactToVec,
            move || {
                kestrum::encode_to_vec_with(value, compact)
                    .expect("encoding into memory does not fail")
                    .len()
            },
        ));
        let mut out = buffer();
        cases.push(Case::new(
            Op::Serialize,
            Lib::KestrumCompactWrite,
            move || {
                out.clear();
                kestrum::encode_into_std_write_with(value, &mut out, compact)
                    .expect("writing to memory does not fail")
            },
        ));
        let mut out = RkyvBuffer::default();
        cases.push(Case::new(Op::Serialize, Lib::Rkyv, move || {
            out.serialize(value)
        }));
        let mut out = buffer();
        cases.push(Case::new(Op::Serialize, Lib::Rmp, move || {
            out.clear();
            rmp_serde::encode::write(&mut out, value)
                .expect("serializing into memory does not fail");
            out.len()
        }));
        let mut out = buffer();
        cases.push(Case::new(Op::Serialize, Lib::Json, move || {
            out.clear();
            serde_json::to_writer(&mut out, value).expect("serializing into memory does not fail");
            out.len()
        }));
        let mut out = buffer();
        let bytes = &self.kestrum;
        cases.push(Case::new(Op::Serialize, Lib::Memcpy, move || {
            out.clear();
            out.extend_from_slice(std::hint::black_box(bytes));
            out.len()
        }));

        cases.push(Case::new(Op::Deserialize, Lib::Kestrum, move || {
            let (value, read): (T, usize) =
                kestrum::decode_from_slice(bytes, ()).expect("the bytes are valid");
            std::hint::black_box(value);
            read
        }));
        cases.push(Case::new(
            Op::Deserialize,
            Lib::KestrumBufReader,
            move || {
                let reader = std::io::BufReader::new(bytes.as_slice());
                let value: T =
                    kestrum::decode_from_std_read(reader, ()).expect("the bytes are valid");
                std::hint::black_box(value);
                bytes.len()
            },
        ));
        cases.push(Case::new(Op::Deserialize, Lib::KestrumRead, move || {
            let value: T =
                kestrum::decode_from_std_read(bytes.as_slice(), ()).expect("the bytes are valid");
            std::hint::black_box(value);
            bytes.len()
        }));
        cases.push(Case::new(Op::Deserialize, Lib::KestrumBufRead, move || {
            let reader = std::io::BufReader::new(bytes.as_slice());
            let value: T =
                kestrum::decode_from_std_bufread(reader, ()).expect("the bytes are valid");
            std::hint::black_box(value);
            bytes.len()
        }));
        cases.push(Case::new(Op::Deserialize, Lib::KestrumIter, move || {
            let mut values = kestrum::decode_iter_from_std_read::<T, _, _>(bytes.as_slice(), ());
            let value = values
                .next()
                .expect("a value")
                .expect("the bytes are valid");
            std::hint::black_box(value);
            bytes.len()
        }));
        let compact_bytes = &self.compact;
        cases.push(Case::new(Op::Deserialize, Lib::KestrumCompact, move || {
            let (value, read): (T, usize) =
                kestrum::decode_from_slice_with(compact_bytes, (), compact)
                    .expect("the bytes are valid");
            std::hint::black_box(value);
            read
        }));
        let bytes = &self.rkyv;
        cases.push(Case::new(Op::Access, Lib::Rkyv, move || {
            std::hint::black_box(T::rkyv_access(bytes));
            bytes.len()
        }));
        cases.push(Case::new(Op::Deserialize, Lib::Rkyv, move || {
            let value = T::rkyv_deserialize(T::rkyv_access(bytes));
            std::hint::black_box(value);
            bytes.len()
        }));
        let bytes = &self.rmp;
        cases.push(Case::new(Op::Deserialize, Lib::Rmp, move || {
            let value: T = rmp_serde::from_slice(bytes).expect("the bytes are valid");
            std::hint::black_box(value);
            bytes.len()
        }));
        let bytes = &self.json;
        cases.push(Case::new(Op::Deserialize, Lib::Json, move || {
            let value: T = serde_json::from_slice(bytes).expect("the text is valid");
            std::hint::black_box(value);
            bytes.len()
        }));
        cases
    }
}

impl<T: Twin> Set<T> {
    /// Checks the borrowing twin against the owned encodings: it writes the
    /// same bytes and reads back, borrowing, from kestrum's and rmp-serde's.
    pub fn check_twin(&self) {
        let view = self.value.view();
        check(
            kestrum::encode_to_vec(&view).ok().as_ref() == Some(&self.kestrum),
            self.name,
            "the borrowing twin encodes differently",
        );
        let decoded = kestrum::borrow_decode_from_slice::<T::View<'_>, ()>(&self.kestrum, ());
        check(
            matches!(&decoded, Ok((v, read)) if *v == view && *read == self.kestrum.len()),
            self.name,
            "kestrum does not read the borrowing twin back",
        );
        check(
            rmp_serde::from_slice::<T::View<'_>>(&self.rmp)
                .ok()
                .as_ref()
                == Some(&view),
            self.name,
            "rmp-serde does not read the borrowing twin back",
        );
    }

    /// Deserializing the borrowing twin, with kestrum and rmp-serde.
    pub fn twin_cases(&self) -> Vec<Case<'_>> {
        let bytes = &self.kestrum;
        let kestrum = Case::new(Op::BorrowDeserialize, Lib::Kestrum, move || {
            let (value, read): (T::View<'_>, usize) =
                kestrum::borrow_decode_from_slice(bytes, ()).expect("the bytes are valid");
            std::hint::black_box(value);
            read
        });
        let compact_bytes = &self.compact;
        let compact = Case::new(Op::BorrowDeserialize, Lib::KestrumCompact, move || {
            let (value, read): (T::View<'_>, usize) = kestrum::borrow_decode_from_slice_with(
                compact_bytes,
                (),
                kestrum::config::compact(),
            )
            .expect("the bytes are valid");
            std::hint::black_box(value);
            read
        });
        let bytes = &self.rmp;
        let rmp = Case::new(Op::BorrowDeserialize, Lib::Rmp, move || {
            let value: T::View<'_> = rmp_serde::from_slice(bytes).expect("the bytes are valid");
            std::hint::black_box(value);
            bytes.len()
        });
        vec![kestrum, compact, rmp]
    }
}

/// The data sets, generated and encoded.
pub struct DataSets {
    pub log: Set<log::Logs>,
    pub mesh: Set<mesh::Mesh>,
    pub minecraft: Set<minecraft::Players>,
    pub records: Set<records::Records>,
}

/// One data set's sizes and cases, without its type.
pub struct Bench<'a> {
    pub name: &'static str,
    /// How the set is made up, for the table's headings.
    pub summary: String,
    pub sizes: Vec<(Lib, usize)>,
    pub cases: Vec<Case<'a>>,
}

impl DataSets {
    /// Generates the sets from [`SEED`], the community's three at the sizes
    /// of its benchmark, and checks every encoding.
    pub fn generate() -> Self {
        let mut rng = rng::Rng::new(SEED);
        let log = Set::new("log", log::generate(&mut rng, log::ENTRIES));
        log.check_twin();
        let mesh = Set::new("mesh", mesh::generate(&mut rng, mesh::TRIANGLES));
        let minecraft = Set::new(
            "minecraft_savedata",
            minecraft::generate(&mut rng, minecraft::PLAYERS),
        );
        minecraft.check_twin();
        let records = Set::new("records", records::generate(&mut rng, records::RECORDS));
        DataSets {
            log,
            mesh,
            minecraft,
            records,
        }
    }

    /// Every set's cases.
    pub fn benches(&self) -> Vec<Bench<'_>> {
        let mut log = self.log.cases();
        log.extend(self.log.twin_cases());
        let mut minecraft = self.minecraft.cases();
        minecraft.extend(self.minecraft.twin_cases());
        vec![
            Bench {
                name: self.log.name,
                summary: format!("{} entries", self.log.value.logs.len()),
                sizes: self.log.sizes(),
                cases: log,
            },
            Bench {
                name: self.mesh.name,
                summary: format!("{} triangles", self.mesh.value.triangles.len()),
                sizes: self.mesh.sizes(),
                cases: self.mesh.cases(),
            },
            Bench {
                name: self.minecraft.name,
                summary: format!("{} players", self.minecraft.value.players.len()),
                sizes: self.minecraft.sizes(),
                cases: minecraft,
            },
            Bench {
                name: self.records.name,
                summary: format!("{} records", self.records.value.records.len()),
                sizes: self.records.sizes(),
                cases: self.records.cases(),
            },
        ]
    }
}

/// Times `cases` in `batches` rounds; in each round every case runs
/// `iterations` times in a row (the cases taking turns, so that a burst of
/// load elsewhere on the machine touches all of them alike). Returns each
/// case's best time per run.
pub fn best_of(cases: &mut [Case<'_>], batches: usize, iterations: &[u32]) -> Vec<Duration> {
    let mut best = vec![Duration::MAX; cases.len()];
    for _ in 0..batches {
        for ((case, best), &iterations) in cases.iter_mut().zip(&mut best).zip(iterations) {
            let start = Instant::now();
            for _ in 0..iterations {
                std::hint::black_box(case.run());
            }
            *best = (*best).min(start.elapsed() / iterations);
        }
    }
    best
}

/// The number of runs of each case that takes about `target`, from one
/// timed run after a warm-up run.
pub fn calibrate(cases: &mut [Case<'_>], target: Duration) -> Vec<u32> {
    cases
        .iter_mut()
        .map(|case| {
            std::hint::black_box(case.run());
            let start = Instant::now();
            std::hint::black_box(case.run());
            let once = start.elapsed().max(Duration::from_nanos(1));
            (target.as_nanos() / once.as_nanos()).clamp(1, u32::MAX as u128) as u32
        })
        .collect()
}

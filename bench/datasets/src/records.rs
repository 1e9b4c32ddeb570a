//! `records`: 20,000 small records of an id, a name, a few tags and a
//! score, 1.3 MB: many short strings, beside `log`'s longer ones.

use bytecheck::CheckBytes;

use crate::rng::Rng;

/// The number of records the benchmark uses.
pub const RECORDS: usize = 20_000;

#[derive(
    Debug,
    Clone,
    PartialEq,
    kestrum::Encode,
    kestrum::Decode,
    serde::Serialize,
    serde::Deserialize,
    rkyv::Archive,
    rkyv::Serialize,
    rkyv::Deserialize,
)]
#[archive_attr(derive(CheckBytes))]
pub struct Record {
    pub id: u64,
    pub name: String,
    pub tags: Vec<String>,
    pub score: f64,
}

#[derive(
    Debug,
    Clone,
    PartialEq,
    kestrum::Encode,
    kestrum::Decode,
    serde::Serialize,
    serde::Deserialize,
    rkyv::Archive,
    rkyv::Serialize,
    rkyv::Deserialize,
)]
#[archive_attr(derive(CheckBytes))]
pub struct Records {
    pub records: Vec<Record>,
}

/// `records` records drawn from `rng`: names of 4 to 16 letters, up to
/// four tags of 3 to 8.
pub fn generate(rng: &mut Rng, records: usize) -> Records {
    Records {
        records: (0..records)
            .map(|index| Record {
                id: index as u64 * 7 + rng.between(0, 7),
                name: {
                    let len = rng.len(4, 16);
                    rng.letters(len)
                },
                tags: (0..rng.len(0, 4))
                    .map(|_| {
                        let len = rng.len(3, 8);
                        rng.letters(len)
                    })
                    .collect(),
                score: rng.f64_in(0.0, 100.0),
            })
            .collect(),
    }
}

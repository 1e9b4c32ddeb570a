//! Derives the kestrum traits in a `#![no_std]` crate and round-trips the
//! values through a stack buffer: the derives' output names only `core::`
//! and `::kestrum::` paths, so it must build without the standard library,
//! and the runtime without `std` (and, unless the `alloc` feature is on,
//! without an allocator). The integration tests call the functions here.
#![no_std]
#![forbid(unsafe_code)]

#[cfg(feature = "alloc")]
extern crate alloc;

use kestrum::error::{DecodeError, EncodeError};
use kestrum::{BorrowDecode, Decode, Encode};

/// Why a round trip did not come back: the error of the step that failed.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Failure {
    /// Encoding into the buffer failed.
    Encode(EncodeError),
    /// Decoding the bytes written failed.
    Decode(DecodeError),
}

/// Plain fields, an array, an `Option` and a tuple.
#[derive(Debug, Clone, Copy, PartialEq, Encode, Decode)]
pub struct Reading {
    pub sensor: u16,
    pub millis: i64,
    pub flags: [bool; 3],
    pub calibration: Option<(u8, i32)>,
    pub label: char,
}

/// A generic enum with unit, tuple and struct variants.
#[derive(Debug, Clone, PartialEq, Encode, Decode)]
pub enum Event<T> {
    Idle,
    Sample(T),
    Window { first: T, last: T, count: u32 },
    Burst([T; 4]),
}

/// Borrows its text and bytes from the input.
#[derive(Debug, PartialEq, Encode, BorrowDecode)]
pub struct Frame<'a> {
    pub topic: &'a str,
    pub payload: &'a [u8],
    pub reply_to: Option<&'a str>,
    pub route: (u8, [&'a str; 2]),
}

/// Encodes `value` at the start of `buffer` and decodes it back; whether
/// the value and the number of bytes read came back the same.
pub fn round_trip<T: Encode + Decode + PartialEq>(
    value: &T,
    buffer: &mut [u8],
) -> Result<bool, Failure> {
    let written = kestrum::encode_into_slice(value, buffer).map_err(Failure::Encode)?;
    let (decoded, read) =
        kestrum::decode_from_slice::<T, _>(&buffer[..written], ()).map_err(Failure::Decode)?;
    Ok(decoded == *value && read == written)
}

/// As [`round_trip`], decoding with `BorrowDecode` so that the value may
/// borrow from `buffer`.
pub fn borrow_round_trip<'a, T: Encode + BorrowDecode<'a> + PartialEq>(
    value: &T,
    buffer: &'a mut [u8],
) -> Result<bool, Failure> {
    let written = kestrum::encode_into_slice(value, buffer).map_err(Failure::Encode)?;
    let bytes: &'a [u8] = buffer;
    let (decoded, read) = kestrum::borrow_decode_from_slice::<T, _>(&bytes[..written], ())
        .map_err(Failure::Decode)?;
    Ok(decoded == *value && read == written)
}

pub fn sample_reading() -> Reading {
    Reading {
        sensor: 0x0102,
        millis: -5,
        flags: [true, false, true],
        calibration: Some((7, -70_000)),
        label: 'µ',
    }
}

pub fn sample_events() -> [Event<i16>; 4] {
    [
        Event::Idle,
        Event::Sample(-2),
        Event::Window {
            first: i16::MIN,
            last: i16::MAX,
            count: 3,
        },
        Event::Burst([1, 2, 3, 4]),
    ]
}

pub fn sample_frame() -> Frame<'static> {
    Frame {
        topic: "sensors/é",
        payload: &[0, 0xff, 0x80],
        reply_to: None,
        route: (2, ["a", "bc"]),
    }
}

/// Round-trips [`sample_reading`], the events of [`sample_events`] one by
/// one and all together (as an array of an enum of `Option`s), and
/// [`sample_frame`], each through a stack buffer.
pub fn round_trip_samples() -> Result<bool, Failure> {
    let mut buffer = [0u8; 256];
    let mut matched = round_trip(&sample_reading(), &mut buffer)?;
    for event in sample_events() {
        matched &= round_trip(&event, &mut buffer)?;
    }
    let nested: Event<Option<(u8, char)>> =
        Event::Burst([None, Some((1, 'x')), None, Some((255, '\u{10ffff}'))]);
    matched &= round_trip(&nested, &mut buffer)?;
    matched &= round_trip(&sample_events(), &mut buffer)?;
    matched &= borrow_round_trip(&sample_frame(), &mut buffer)?;
    Ok(matched)
}

#[cfg(feature = "alloc")]
pub use with_alloc::*;

/// The types of `alloc` in derived types, and `encode_to_vec`.
#[cfg(feature = "alloc")]
mod with_alloc {
    use alloc::boxed::Box;
    use alloc::string::{String, ToString};
    use alloc::vec;
    use alloc::vec::Vec;

    use kestrum::{BorrowDecode, Decode, Encode};

    use super::{Event, Failure};

    /// Owned text, vectors, a boxed slice and a recursive `Box`.
    #[derive(Debug, Clone, PartialEq, Encode, Decode)]
    pub struct Log {
        pub name: String,
        pub lines: Vec<String>,
        pub counts: Box<[u32]>,
        pub events: Vec<Event<Vec<u8>>>,
        pub parent: Option<Box<Log>>,
    }

    /// Borrowed text in a vector.
    #[derive(Debug, PartialEq, Encode, BorrowDecode)]
    pub struct Words<'a> {
        pub words: Vec<&'a str>,
        pub raw: Option<&'a [u8]>,
    }

    pub fn sample_log() -> Log {
        Log {
            name: "child".to_string(),
            lines: vec!["one".to_string(), String::new()],
            counts: vec![1, 2, 3].into_boxed_slice(),
            events: vec![Event::Idle, Event::Sample(vec![9, 8])],
            parent: Some(Box::new(Log {
                name: "root".to_string(),
                lines: Vec::new(),
                counts: Box::new([]),
                events: Vec::new(),
                parent: None,
            })),
        }
    }

    /// Round-trips [`sample_log`] through `encode_to_vec` and
    /// `decode_from_slice`, checks that `encode_into_slice` writes the same
    /// bytes, and round-trips borrowed words out of the vector.
    pub fn round_trip_alloc_samples() -> Result<bool, Failure> {
        let log = sample_log();
        let bytes = kestrum::encode_to_vec(&log).map_err(Failure::Encode)?;
        let (decoded, read) =
            kestrum::decode_from_slice::<Log, _>(&bytes, ()).map_err(Failure::Decode)?;
        let mut buffer = vec![0u8; bytes.len()];
        let written = kestrum::encode_into_slice(&log, &mut buffer).map_err(Failure::Encode)?;
        let mut matched = decoded == log && read == bytes.len() && buffer[..written] == bytes[..];

        let words = Words {
            words: vec!["no", "std", ""],
            raw: Some(b"\x00\x01"),
        };
        let bytes = kestrum::encode_to_vec(&words).map_err(Failure::Encode)?;
        let (decoded, _) = kestrum::borrow_decode_from_slice::<Words<'_>, _>(&bytes, ())
            .map_err(Failure::Decode)?;
        matched &= decoded == words;
        Ok(matched)
    }
}

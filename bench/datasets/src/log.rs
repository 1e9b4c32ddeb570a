//! `log`: 10,000 web server access log entries.

use bytecheck::CheckBytes;

use crate::rng::Rng;

/// The number of entries the benchmark uses.
pub const ENTRIES: usize = 10_000;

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
pub struct Address {
    pub x0: u8,
    pub x1: u8,
    pub x2: u8,
    pub x3: u8,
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
pub struct Log {
    pub address: Address,
    pub identity: String,
    pub userid: String,
    pub date: String,
    pub request: String,
    pub code: u16,
    pub size: u64,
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
pub struct Logs {
    pub logs: Vec<Log>,
}

/// [`Log`] with its text borrowed from the input.
#[derive(
    Debug,
    Clone,
    PartialEq,
    kestrum::Encode,
    kestrum::BorrowDecode,
    serde::Serialize,
    serde::Deserialize,
)]
pub struct LogBorrowed<'a> {
    pub address: Address,
    pub identity: &'a str,
    pub userid: &'a str,
    pub date: &'a str,
    pub request: &'a str,
    pub code: u16,
    pub size: u64,
}

/// [`Logs`] with its text borrowed from the input.
#[derive(
    Debug,
    Clone,
    PartialEq,
    kestrum::Encode,
    kestrum::BorrowDecode,
    serde::Serialize,
    serde::Deserialize,
)]
pub struct LogsBorrowed<'a> {
    #[serde(borrow)]
    pub logs: Vec<LogBorrowed<'a>>,
}

impl Logs {
    /// The borrowing twin of `self`, pointing into its strings.
    pub fn borrowed(&self) -> LogsBorrowed<'_> {
        LogsBorrowed {
            logs: self
                .logs
                .iter()
                .map(|log| LogBorrowed {
                    address: log.address.clone(),
                    identity: &log.identity,
                    userid: &log.userid,
                    date: &log.date,
                    request: &log.request,
                    code: log.code,
                    size: log.size,
                })
                .collect(),
        }
    }
}

const MONTHS: [&str; 12] = [
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
];
const METHODS: [&str; 4] = ["GET", "POST", "PUT", "DELETE"];
const EXTENSIONS: [&str; 5] = ["html", "png", "css", "js", "json"];
const CODES: [u16; 8] = [200, 201, 204, 301, 304, 400, 404, 500];

fn date(rng: &mut Rng) -> String {
    let minutes = rng.between(0, 14 * 60) as i64 - 12 * 60;
    format!(
        "{:02}/{}/{}:{:02}:{:02}:{:02} {}{:02}{:02}",
        rng.between(1, 28),
        rng.pick(&MONTHS),
        rng.between(1995, 2025),
        rng.between(0, 23),
        rng.between(0, 59),
        rng.between(0, 59),
        if minutes < 0 { '-' } else { '+' },
        minutes.abs() / 60,
        minutes.abs() % 60,
    )
}

fn request(rng: &mut Rng) -> String {
    let mut path = String::new();
    for _ in 0..rng.len(1, 4) {
        path.push('/');
        let len = rng.len(3, 12);
        path.push_str(&rng.letters(len));
    }
    format!(
        "{} {}.{} HTTP/1.1",
        rng.pick(&METHODS),
        path,
        rng.pick(&EXTENSIONS)
    )
}

fn log(rng: &mut Rng) -> Log {
    let identity_len = rng.len(1, 10);
    let userid_len = rng.len(4, 16);
    Log {
        address: Address {
            x0: rng.next_u64() as u8,
            x1: rng.next_u64() as u8,
            x2: rng.next_u64() as u8,
            x3: rng.next_u64() as u8,
        },
        identity: rng.letters(identity_len),
        userid: rng.letters(userid_len),
        date: date(rng),
        request: request(rng),
        code: rng.pick(&CODES),
        size: rng.between(0, 100_000_000),
    }
}

/// `entries` log entries drawn from `rng`.
pub fn generate(rng: &mut Rng, entries: usize) -> Logs {
    Logs {
        logs: (0..entries).map(|_| log(rng)).collect(),
    }
}

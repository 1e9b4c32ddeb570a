//! The streaming entry points: encoding into a fixed slice and to an
//! `io::Write`, measuring an encoding, and decoding from an `io::Read`
//! within a byte limit, which takes exactly the value's bytes and allocates
//! no more than the input and the limit justify.

mod alloc_meter;

use std::fmt::Debug;
use std::io::{self, Read, Write};

use kestrum::de::{ReadDecoder, DEFAULT_READ_LIMIT};
use kestrum::error::{DecodeError, EncodeError};
use kestrum::serde::Compat;
use kestrum::{Decode, Encode};

#[global_allocator]
static METER: alloc_meter::Meter = alloc_meter::Meter;

#[derive(Debug, Clone, PartialEq, Encode, Decode)]
enum Shape<T> {
    Dot,
    Circle { center: (T, T), radius: u32 },
    Polygon(Vec<(T, T)>),
}

#[derive(Debug, Clone, PartialEq, Encode, Decode)]
struct Drawing {
    title: String,
    shapes: Vec<Shape<i16>>,
    marks: [Option<char>; 2],
    thumbnail: Option<Box<[u8]>>,
    layers: Vec<Vec<u8>>,
}

fn drawing() -> Drawing {
    Drawing {
        title: "plan é".to_string(),
        shapes: vec![
            Shape::Dot,
            Shape::Circle {
                center: (-4, 9),
                radius: 70_000,
            },
            Shape::Polygon(vec![(0, 0), (3, -1), (i16::MIN, i16::MAX)]),
        ],
        marks: [Some('✓'), None],
        thumbnail: Some(vec![0xff, 0, 0x80].into_boxed_slice()),
        layers: vec![vec![], vec![1, 2, 3]],
    }
}

/// A byte that the encoder never writes there, to show what it left alone.
const GUARD: u8 = 0xa5;

/// `encode_into_slice` and `encoded_size` against `encode_to_vec`: an exact
/// fit or a larger buffer takes the encoding at its start and returns its
/// length; every smaller buffer is refused with the size the whole value
/// needs; nothing past the slice is ever written.
fn check_slice_encoding<T: Encode + ?Sized>(what: &str, value: &T) {
    let expected = kestrum::encode_to_vec(value).unwrap();
    let len = expected.len();
    assert_eq!(kestrum::encoded_size(value), Ok(len), "{}", what);

    let mut memory = vec![GUARD; len + 16];
    for capacity in [len, len + 16] {
        memory.fill(GUARD);
        let written = kestrum::encode_into_slice(value, &mut memory[..capacity]);
        assert_eq!(written, Ok(len), "{}: capacity {}", what, capacity);
        assert_eq!(memory[..len], expected[..], "{}", what);
        assert!(memory[len..].iter().all(|&byte| byte == GUARD), "{}", what);
    }
    for capacity in 0..len {
        memory.fill(GUARD);
        let refused = kestrum::encode_into_slice(value, &mut memory[..capacity]);
        assert_eq!(
            refused,
            Err(EncodeError::BufferTooSmall {
                needed: len,
                capacity
            }),
            "{}",
            what
        );
        assert!(
            memory[capacity..].iter().all(|&byte| byte == GUARD),
            "{}: written past a slice of {} bytes",
            what,
            capacity
        );
    }
}

#[test]
fn slice_encoding_fits_exactly_or_reports_the_whole_size() {
    check_slice_encoding("()", &());
    check_slice_encoding("u32", &0x0102_0304u32);
    check_slice_encoding("str", "text");
    check_slice_encoding("Vec<u16>", &vec![1u16, 2, 3]);
    check_slice_encoding("tuple", &(true, 'é', Some(3u64), [0u8; 0]));
    check_slice_encoding("derived", &drawing());
    check_slice_encoding("serde", &Compat(vec![("a", 1u8), ("bc", 2)]));
}

/// A writer that takes one byte per call and is interrupted now and then.
struct Trickle {
    written: Vec<u8>,
    calls: usize,
}

impl Write for Trickle {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        self.calls += 1;
        if self.calls % 3 == 0 {
            return Err(io::Error::new(io::ErrorKind::Interrupted, "signal"));
        }
        self.written.extend_from_slice(&bytes[..bytes.len().min(1)]);
        Ok(bytes.len().min(1))
    }

    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

/// A writer that accepts `room` bytes, then fails with `kind`, or accepts
/// nothing more (`Ok(0)`) when `kind` is `None`.
struct Full {
    room: usize,
    kind: Option<io::ErrorKind>,
}

impl Write for Full {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        if self.room == 0 {
            return match self.kind {
                Some(kind) => Err(io::Error::new(kind, "disk full")),
                None => Ok(0),
            };
        }
        let taken = bytes.len().min(self.room);
        self.room -= taken;
        Ok(taken)
    }

    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

#[test]
fn writer_encoding_returns_its_length_and_reports_writer_errors() {
    let value = drawing();
    let expected = kestrum::encode_to_vec(&value).unwrap();

    // The count is of this value's bytes, whatever the writer held before.
    let mut output = b"head".to_vec();
    assert_eq!(
        kestrum::encode_into_std_write(&value, &mut output),
        Ok(expected.len())
    );
    assert_eq!((&output[..4], &output[4..]), (&b"head"[..], &expected[..]));

    let mut trickle = Trickle {
        written: Vec::new(),
        calls: 0,
    };
    assert_eq!(
        kestrum::encode_into_std_write(&value, &mut trickle),
        Ok(expected.len())
    );
    assert_eq!(trickle.written, expected);

    for room in [0, 5, expected.len() / 2, expected.len() - 1] {
        for kind in [
            Some(io::ErrorKind::BrokenPipe),
            Some(io::ErrorKind::Other),
            None,
        ] {
            let result = kestrum::encode_into_std_write(&value, Full { room, kind });
            let (expected_kind, expected_message) = match kind {
                Some(kind) => (kind, "disk full"),
                None => (io::ErrorKind::WriteZero, ""),
            };
            match result {
                Err(EncodeError::Io { kind, message }) => {
                    assert_eq!(kind, expected_kind, "room {}", room);
                    assert!(message.contains(expected_message), "{}", message);
                }
                other => panic!("room {}, {:?}: {:?}", room, kind, other),
            }
        }
    }
}

/// A reader over `data` that hands at most `chunk` bytes per call and
/// fails every `interrupt_every`-th call with `Interrupted` (never when 0),
/// then, once `data` is used up, reports the end or fails with `fail`.
struct Source<'a> {
    data: &'a [u8],
    chunk: usize,
    interrupt_every: usize,
    fail: Option<io::ErrorKind>,
    calls: usize,
}

impl<'a> Source<'a> {
    fn new(data: &'a [u8], chunk: usize, interrupt_every: usize) -> Self {
        Source {
            data,
            chunk,
            interrupt_every,
            fail: None,
            calls: 0,
        }
    }

    fn failing(data: &'a [u8], kind: io::ErrorKind) -> Self {
        Source {
            fail: Some(kind),
            ..Source::new(data, 3, 0)
        }
    }
}

impl Read for Source<'_> {
    fn read(&mut self, buf: &mut [u8]) -> io::Result<usize> {
        self.calls += 1;
        if self.interrupt_every != 0 && self.calls % self.interrupt_every == 0 {
            return Err(io::Error::new(io::ErrorKind::Interrupted, "signal"));
        }
        if self.data.is_empty() {
            if let Some(kind) = self.fail {
                return Err(io::Error::new(kind, "connection lost"));
            }
        }
        let count = self.chunk.min(buf.len()).min(self.data.len());
        buf[..count].copy_from_slice(&self.data[..count]);
        self.data = &self.data[count..];
        Ok(count)
    }
}

#[test]
fn reader_decoding_takes_exactly_the_value_and_leaves_the_rest() {
    let value = drawing();
    let mut stream = Vec::new();
    let first = kestrum::encode_into_std_write(&value, &mut stream).unwrap();
    kestrum::encode_into_std_write(&0xdead_beefu32, &mut stream).unwrap();
    kestrum::encode_into_std_write("tail", &mut stream).unwrap();

    // (bytes per read, every how many reads one is interrupted)
    for (chunk, interrupt_every) in [(1, 0), (1, 2), (7, 3), (usize::MAX, 0)] {
        let case = format!("chunk {}, interrupted every {}", chunk, interrupt_every);
        let mut source = Source::new(&stream, chunk, interrupt_every);

        let decoded: Drawing = kestrum::decode_from_std_read(&mut source, ()).unwrap();
        assert_eq!(decoded, value, "{}", case);
        assert_eq!(source.data.len(), stream.len() - first, "{}", case);
        let number: u32 = kestrum::decode_from_std_read(&mut source, ()).unwrap();
        let tail: String = kestrum::decode_from_std_read(&mut source, ()).unwrap();
        assert_eq!((number, tail.as_str()), (0xdead_beef, "tail"), "{}", case);
        assert!(
            matches!(
                kestrum::decode_from_std_read::<u8, _, _>(&mut source, ())
                    .as_ref()
                    .map_err(DecodeError::kind),
                Err(DecodeError::UnexpectedEnd { additional: 1 })
            ),
            "{}",
            case
        );
    }

    let mut decoder = ReadDecoder::new(Source::new(&stream, 5, 4), ());
    assert_eq!(Drawing::decode(&mut decoder), Ok(value));
    assert_eq!(decoder.bytes_read(), first);
}

/// Through `BufRead` the value's bytes are consumed and no more, whether
/// the reader's buffer holds the whole value, cuts its fields in two, or is
/// refilled by a reader that is interrupted.
#[test]
fn bufread_decoding_consumes_exactly_the_value_and_leaves_the_rest() {
    let value = drawing();
    let mut stream = Vec::new();
    let first = kestrum::encode_into_std_write(&value, &mut stream).unwrap();
    kestrum::encode_into_std_write(&0xdead_beefu32, &mut stream).unwrap();
    kestrum::encode_into_std_write("tail", &mut stream).unwrap();

    // (buffer capacity, bytes per read, every how many reads one is
    // interrupted)
    for (capacity, chunk, interrupt_every) in [
        (1, 1, 0),
        (3, 1, 2),
        (7, 5, 3),
        (16, 7, 0),
        (8192, usize::MAX, 0),
    ] {
        let case = format!(
            "buffer {}, chunk {}, interrupted every {}",
            capacity, chunk, interrupt_every
        );
        let source = Source::new(&stream, chunk, interrupt_every);
        let mut reader = io::BufReader::with_capacity(capacity, source);
        let left =
            |reader: &io::BufReader<Source>| reader.buffer().len() + reader.get_ref().data.len();

        let decoded: Drawing = kestrum::decode_from_std_bufread(&mut reader, ()).unwrap();
        assert_eq!(decoded, value, "{}", case);
        assert_eq!(left(&reader), stream.len() - first, "{}", case);
        let number: u32 = kestrum::decode_from_std_bufread(&mut reader, ()).unwrap();
        let tail: String = kestrum::decode_from_std_bufread(&mut reader, ()).unwrap();
        assert_eq!((number, tail.as_str()), (0xdead_beef, "tail"), "{}", case);
        assert_eq!(
            kestrum::decode_from_std_bufread::<u8, _, _>(&mut reader, ()),
            Err(DecodeError::UnexpectedEnd { additional: 1 }.at(0)),
            "{}",
            case
        );
    }
}

#[test]
fn a_reader_that_ends_or_fails_early_is_a_decode_error() {
    let bytes = kestrum::encode_to_vec(&drawing()).unwrap();
    for end in 0..bytes.len() {
        let truncated = kestrum::decode_from_std_read::<Drawing, _, _>(&bytes[..end], ());
        assert!(
            matches!(
                truncated.as_ref().map_err(DecodeError::kind),
                Err(DecodeError::UnexpectedEnd { .. })
            ),
            "{} bytes: {:?}",
            end,
            truncated
        );

        let source = Source::failing(&bytes[..end], io::ErrorKind::ConnectionReset);
        match kestrum::decode_from_std_read::<Drawing, _, _>(source, ())
            .as_ref()
            .map_err(DecodeError::kind)
        {
            Err(DecodeError::Io { kind, message }) => {
                assert_eq!(*kind, io::ErrorKind::ConnectionReset, "{} bytes", end);
                assert!(message.contains("connection lost"), "{}", message);
            }
            other => panic!("failing after {} bytes: {:?}", end, other),
        }
        // Through `BufRead`, the same errors at the same bytes.
        let source = Source::failing(&bytes[..end], io::ErrorKind::ConnectionReset);
        for (plain, reader) in [
            (
                truncated,
                io::BufReader::with_capacity(3, Source::new(&bytes[..end], 2, 0)),
            ),
            (
                kestrum::decode_from_std_read::<Drawing, _, _>(source, ()),
                io::BufReader::with_capacity(
                    3,
                    Source::failing(&bytes[..end], io::ErrorKind::ConnectionReset),
                ),
            ),
        ] {
            assert_eq!(
                kestrum::decode_from_std_bufread(reader, ()),
                plain,
                "{} bytes",
                end
            );
        }
    }
}

/// Decodes a `T` from `input` within `limit`, returning the result, how
/// many bytes of the input were left unread, and what decoding allocated.
fn decode_limited<T: Decode>(
    input: &[u8],
    limit: usize,
) -> (Result<T, DecodeError>, usize, alloc_meter::Usage) {
    let mut source = Source::new(input, usize::MAX, 0);
    let (result, usage) = alloc_meter::measure(|| {
        kestrum::decode_from_std_read_with_limit::<T, _, _>(&mut source, (), limit)
    });
    let kind = result.map_err(|error| error.kind().clone());
    (kind, source.data.len(), usage)
}

/// The result of decoding one of the types below from a reader, without
/// the value: the result, the bytes left unread, and the allocation.
type Decoded = (Result<(), DecodeError>, usize, alloc_meter::Usage);

type DecodeLimited = fn(&[u8], usize) -> Decoded;

fn erased<T: Decode>(input: &[u8], limit: usize) -> Decoded {
    let (result, left, usage) = decode_limited::<T>(input, limit);
    (result.map(|_| ()), left, usage)
}

/// Length-prefixed types, and whether they read their contents into memory
/// as the bytes arrive (rather than reserving ahead, within the limit).
fn prefixed_types() -> Vec<(&'static str, DecodeLimited, bool)> {
    vec![
        ("String", erased::<String>, true),
        ("Box<str>", erased::<Box<str>>, true),
        ("Vec<u8>", erased::<Vec<u8>>, false),
        ("Vec<u64>", erased::<Vec<u64>>, false),
        ("Vec<String>", erased::<Vec<String>>, false),
        ("Box<[u16]>", erased::<Box<[u16]>>, false),
        ("Vec<[u32; 8]>", erased::<Vec<[u32; 8]>>, false),
        ("serde String", erased::<Compat<String>>, true),
        ("serde Vec<u8>", erased::<Compat<Vec<u8>>>, true),
    ]
}

fn prefixed(length: u64, body: &[u8]) -> Vec<u8> {
    let mut input = length.to_le_bytes().to_vec();
    input.extend_from_slice(body);
    input
}

#[test]
fn lengths_past_the_limit_are_refused_before_anything_is_read_or_allocated() {
    const LIMIT: usize = 1024;
    // After the prefix, LIMIT - 8 bytes are left of the limit.
    for length in [LIMIT as u64 - 7, 1 << 40, u64::MAX] {
        let input = prefixed(length, &[b'a'; 64]);
        for (what, decode, _) in prefixed_types() {
            let (result, left, usage) = decode(&input, LIMIT);
            // serde does not tell the bridge the type of a sequence's
            // elements, which may take no bytes: its length may pass the
            // limit by the budget of such elements, and it reads what comes.
            if what == "serde Vec<u8>" && length < 1 << 20 {
                assert_eq!(result, Err(DecodeError::UnexpectedEnd { additional: 1 }));
                assert_eq!(left, 0);
                continue;
            }
            assert_eq!(
                result,
                Err(DecodeError::ReadLimitExceeded { limit: LIMIT }),
                "{}, length {}",
                what,
                length
            );
            assert_eq!(left, 64, "{} read past the prefix", what);
            // Nothing but the error itself, placed in the input.
            assert!(usage.peak <= 64, "{} allocated {}", what, usage.peak);
        }
    }

    // A length of exactly what the limit leaves is accepted, and the value
    // may fill the limit.
    let input = prefixed(LIMIT as u64 - 8, &[b'a'; LIMIT]);
    let (exact, left, _) = decode_limited::<String>(&input, LIMIT);
    assert_eq!(exact.map(|text| text.len()), Ok(LIMIT - 8));
    assert_eq!(left, 8);

    // Elements that pass the length check still count against the limit.
    let input = prefixed(LIMIT as u64 - 8, &[0; 2 * LIMIT]);
    let (elements, left, _) = decode_limited::<Vec<u64>>(&input, LIMIT);
    assert_eq!(
        elements,
        Err(DecodeError::ReadLimitExceeded { limit: LIMIT })
    );
    assert_eq!(left, 2 * LIMIT - (LIMIT - 8));
}

#[test]
fn the_default_limit_bounds_decode_from_std_read() {
    // A string that fills the limit exactly decodes, one byte more is
    // refused at its prefix.
    let endless = |length: u64| io::Cursor::new(length.to_le_bytes()).chain(io::repeat(b'z'));
    let fills: String = kestrum::decode_from_std_read(endless(DEFAULT_READ_LIMIT as u64 - 8), ())
        .expect("a string of the whole limit");
    assert_eq!(fills.len(), DEFAULT_READ_LIMIT - 8);
    drop(fills);
    assert_eq!(
        kestrum::decode_from_std_read::<String, _, _>(endless(DEFAULT_READ_LIMIT as u64 - 7), ()),
        Err(DecodeError::ReadLimitExceeded {
            limit: DEFAULT_READ_LIMIT
        }
        .at(8)
        .reading("String"))
    );

    // Sixteen strings of 1 MiB, with their prefixes, take more than 16 MiB:
    // every prefix is within the limit, the total is not.
    let strings = vec!["q".repeat(1 << 20); 16];
    let bytes = kestrum::encode_to_vec(&strings).unwrap();
    assert!(bytes.len() > DEFAULT_READ_LIMIT);
    assert_eq!(
        kestrum::decode_from_std_read::<Vec<String>, _, _>(&bytes[..], ())
            .map_err(|error| error.kind().clone()),
        Err(DecodeError::ReadLimitExceeded {
            limit: DEFAULT_READ_LIMIT
        })
    );
    let decoded: Vec<String> =
        kestrum::decode_from_std_read_with_limit(&bytes[..], (), bytes.len()).unwrap();
    // Not `assert_eq!`, which would print 16 MiB on failure.
    assert!(decoded == strings);
}

#[test]
fn a_prefix_beyond_the_input_reserves_no_more_than_the_limit_leaves() {
    const LIMIT: usize = 64 << 10;
    for arrived in [0, 100, 5000] {
        // Zeros: the elements of every type here are valid, down to empty
        // strings, so that each reads on until the input ends.
        let input = prefixed(LIMIT as u64 - 8, &vec![0; arrived]);
        for (what, decode, _) in prefixed_types() {
            let (result, left, usage) = decode(&input, LIMIT);
            assert!(result.is_err(), "{}: {:?}", what, result);
            assert_eq!(left, 0, "{}", what);
            // Reserving for the announced count of `[u32; 8]`, say, would
            // ask for 32 times the limit.
            assert!(
                usage.largest <= LIMIT,
                "{} after {} bytes: largest allocation {} bytes",
                what,
                arrived,
                usage.largest
            );
        }
    }
}

/// A prefix announcing 1 MiB, within the limit, followed by fewer bytes:
/// each type must hold no more than about what arrived, plus `ahead`.
fn check_incremental(types: &[(&str, DecodeLimited)], ahead: usize) {
    let announced = 1u64 << 20;
    for arrived in [0, 100, 5000] {
        let input = prefixed(announced, &vec![b'a'; arrived]);
        for (what, decode) in types {
            let (result, left, usage) = decode(&input, DEFAULT_READ_LIMIT);
            assert!(
                matches!(
                    result.as_ref().map_err(DecodeError::kind),
                    Err(DecodeError::UnexpectedEnd { .. })
                ),
                "{}: {:?}",
                what,
                result
            );
            assert_eq!(left, 0, "{}", what);
            assert!(
                usage.peak <= 2 * arrived + ahead + 256,
                "{}: {} bytes announced, {} arrived, {} bytes held",
                what,
                announced,
                arrived,
                usage.peak
            );
        }
    }
}

#[test]
fn contents_read_as_they_arrive_cost_only_what_arrived() {
    let incremental: Vec<_> = prefixed_types()
        .into_iter()
        .filter(|&(_, _, incremental)| incremental)
        .map(|(what, decode, _)| (what, decode))
        .collect();
    check_incremental(&incremental, 0);
}

/// What collections reserve before their elements arrive.
const RESERVE_AHEAD: usize = 64 << 10;

#[test]
fn collections_reserve_a_bounded_amount_ahead_of_what_arrived() {
    // Elements that any byte makes valid, so that each reads on to the end.
    check_incremental(
        &[
            ("Vec<u8>", erased::<Vec<u8>>),
            ("Vec<u64>", erased::<Vec<u64>>),
            ("Box<[u16]>", erased::<Box<[u16]>>),
            ("Vec<[u32; 8]>", erased::<Vec<[u32; 8]>>),
        ],
        RESERVE_AHEAD,
    );
}

/// A collection larger than what any collection reserves ahead is reserved
/// once, at its length, where the slice shows the value can need it; from a
/// reader, which cannot show it, it grows as its elements arrive.
#[test]
fn a_collection_the_input_justifies_is_reserved_once() {
    type Element = [u64; 8];
    let elements: Vec<Element> = (0..10_000u64).map(|i| [i; 8]).collect();
    let exact = elements.len() * std::mem::size_of::<Element>();
    assert!(exact > RESERVE_AHEAD);
    let bytes = kestrum::encode_to_vec(&elements).unwrap();
    let (vector, usage) =
        alloc_meter::measure(|| kestrum::decode_from_slice::<Vec<Element>, _>(&bytes, ()));
    assert_eq!(vector.map(|(vector, _)| vector == elements), Ok(true));
    assert_eq!((usage.largest, usage.peak), (exact, exact), "Vec");
    let (boxed, usage) =
        alloc_meter::measure(|| kestrum::decode_from_slice::<Box<[Element]>, _>(&bytes, ()));
    assert_eq!(boxed.map(|(boxed, _)| *boxed == elements[..]), Ok(true));
    assert_eq!((usage.largest, usage.peak), (exact, exact), "Box<[T]>");

    let (streamed, usage) = alloc_meter::measure(|| {
        kestrum::decode_from_std_read::<Vec<Element>, _, _>(&bytes[..], ())
    });
    assert_eq!(streamed.map(|vector| vector == elements), Ok(true));
    assert!(usage.largest > exact, "a reader's vector grew: {:?}", usage);
}

#[derive(Debug, Encode, Decode)]
struct Node(Vec<Node>);

/// Vectors nested `depth` deep, each announcing 2^20 children, the innermost
/// one a length no input can hold.
fn nested_announcements(depth: usize) -> Vec<u8> {
    let mut input = (1u64 << 20).to_le_bytes().repeat(depth);
    input.extend_from_slice(&u64::MAX.to_le_bytes());
    input
}

/// Every open level may reserve ahead of its first element; the amount is
/// fixed, so hostile nesting cannot multiply the input (or the limit) by the
/// depth: 100 levels over a 1 MiB slice reserved 100 MiB when each level
/// reserved what the bytes left allowed. Reservations past it come from one
/// budget for the whole value, a multiple of the slice's length.
#[test]
fn nested_announcements_reserve_a_bounded_amount_at_each_level() {
    let depth = 100;
    let mut input = nested_announcements(depth);
    input.resize(input.len() + (1 << 20), 0xff);
    let (result, usage) =
        alloc_meter::measure(|| kestrum::decode_from_slice::<Node, _>(&input, ()).map(|_| ()));
    assert!(
        matches!(
            result.as_ref().map_err(DecodeError::kind),
            Err(DecodeError::LengthExceedsInput { .. })
        ),
        "{:?}",
        result
    );
    assert!(
        usage.peak <= depth * RESERVE_AHEAD,
        "slice: {} bytes",
        usage.peak
    );

    // Announcements each small enough for the slice's budget of reserving
    // at once: the first levels take it, the rest reserve ahead as above.
    let mut input = (1u64 << 14).to_le_bytes().repeat(depth);
    input.extend_from_slice(&u64::MAX.to_le_bytes());
    input.resize(input.len() + (1 << 20), 0xff);
    let (result, usage) =
        alloc_meter::measure(|| kestrum::decode_from_slice::<Node, _>(&input, ()).map(|_| ()));
    assert!(matches!(
        result.as_ref().map_err(DecodeError::kind),
        Err(DecodeError::LengthExceedsInput { .. })
    ));
    let bound = kestrum::de::RESERVE_FACTOR * input.len() + depth * RESERVE_AHEAD;
    assert!(
        usage.peak <= bound,
        "slice, small announcements: {} bytes, over {}",
        usage.peak,
        bound
    );
    assert!(usage.peak > depth * RESERVE_AHEAD, "{} bytes", usage.peak);

    let input = nested_announcements(depth);
    let (result, _, usage) = decode_limited::<Node>(&input, DEFAULT_READ_LIMIT);
    assert!(
        matches!(
            result.as_ref().map_err(DecodeError::kind),
            Err(DecodeError::ReadLimitExceeded { .. })
        ),
        "{:?}",
        result
    );
    assert!(
        usage.peak <= depth * RESERVE_AHEAD,
        "reader: {} bytes",
        usage.peak
    );
}

/// A writer that counts its calls and can fail its flush.
#[derive(Default)]
struct Counting {
    written: Vec<u8>,
    writes: usize,
    flushes: usize,
    failing_flush: bool,
}

impl Write for Counting {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        self.writes += 1;
        self.written.extend_from_slice(bytes);
        Ok(bytes.len())
    }

    fn flush(&mut self) -> io::Result<()> {
        self.flushes += 1;
        if self.failing_flush {
            return Err(io::Error::new(io::ErrorKind::BrokenPipe, "peer gone"));
        }
        Ok(())
    }
}

/// `encode_into_std_write` gathers the output: one write for a small
/// value, one for each 8 KiB of a large one (never one a field), and a
/// flush; a failed flush is the error returned.
#[test]
fn writer_encoding_writes_in_blocks_and_flushes() {
    let small = drawing();
    let many: Vec<Drawing> = vec![drawing(); 2000];
    for (what, bytes, expected_writes) in [
        ("small", kestrum::encode_to_vec(&small).unwrap(), 1),
        ("large", kestrum::encode_to_vec(&many).unwrap(), 0),
    ] {
        let mut writer = Counting::default();
        let written = if what == "small" {
            kestrum::encode_into_std_write(&small, &mut writer)
        } else {
            kestrum::encode_into_std_write(&many, &mut writer)
        };
        assert_eq!(written, Ok(bytes.len()), "{}", what);
        assert_eq!(writer.written, bytes, "{}", what);
        let most = (bytes.len() + 8191) / 8192;
        assert!(
            writer.writes <= most.max(expected_writes),
            "{}: {} writes",
            what,
            writer.writes
        );
        assert_eq!(writer.flushes, 1, "{}", what);
    }
    let mut failing = Counting {
        failing_flush: true,
        ..Counting::default()
    };
    assert!(matches!(
        kestrum::encode_into_std_write(&small, &mut failing),
        Err(EncodeError::Io {
            kind: io::ErrorKind::BrokenPipe,
            ..
        })
    ));
}

/// The stream iterator: every value of the stream, then `None` at a clean
/// end; a value cut short is an error placed from the start of the stream,
/// after which the iteration ends. The same through readers that hand a
/// byte at a time and are interrupted.
#[test]
fn the_stream_iterator_tells_a_clean_end_from_a_cut_value() {
    let values: Vec<Drawing> = (0..50)
        .map(|i| Drawing {
            title: "t".repeat(i * 40),
            ..drawing()
        })
        .collect();
    let mut stream = Vec::new();
    for value in &values {
        kestrum::encode_into_std_write(value, &mut stream).unwrap();
    }
    for (chunk, interrupt_every) in [(usize::MAX, 0), (1, 3), (1000, 2)] {
        let source = Source::new(&stream, chunk, interrupt_every);
        let decoded: Result<Vec<Drawing>, DecodeError> =
            kestrum::decode_iter_from_std_read(source, ()).collect();
        assert_eq!(decoded.as_ref(), Ok(&values), "chunk {}", chunk);

        let cut = stream.len() - 3;
        let mut items = kestrum::decode_iter_from_std_read::<Drawing, _, _>(
            Source::new(&stream[..cut], chunk, interrupt_every),
            (),
        );
        for value in &values[..values.len() - 1] {
            assert_eq!(items.next().as_ref(), Some(&Ok(value.clone())));
        }
        let error = items.next().unwrap().unwrap_err();
        assert!(
            matches!(error.kind(), DecodeError::UnexpectedEnd { .. }),
            "{}",
            error
        );
        let last_start = stream.len() - kestrum::encoded_size(&values[49]).unwrap();
        assert!(error.offset().unwrap() >= last_start, "{}", error);
        assert!(items.next().is_none());
    }
    // An empty stream is a clean end at once.
    assert!(
        kestrum::decode_iter_from_std_read::<u8, _, _>(io::empty(), ())
            .next()
            .is_none()
    );
}

/// The iterator asks for no byte past a value before yielding it, so a
/// socket that has sent one message is not waited on for the next; each
/// value is held to the read limit, whatever was read ahead of it.
#[test]
fn the_stream_iterator_waits_only_for_bytes_a_value_needs() {
    let message = kestrum::encode_to_vec(&drawing()).unwrap();
    let source = Source::failing(&message, io::ErrorKind::WouldBlock);
    let mut items = kestrum::decode_iter_from_std_read::<Drawing, _, _>(source, ());
    assert_eq!(items.next(), Some(Ok(drawing())));
    let blocked = items.next().unwrap().unwrap_err();
    assert!(matches!(
        blocked.kind(),
        DecodeError::Io {
            kind: io::ErrorKind::WouldBlock,
            ..
        }
    ));

    // Read a few bytes at a time, or all at once so that what was read
    // ahead passes the limit of the value being decoded.
    let strings =
        kestrum::encode_to_vec(&["a".repeat(100), "c".repeat(50), "b".repeat(200)]).unwrap();
    let setting = kestrum::config::standard().with_read_limit(150);
    for chunk in [7, usize::MAX] {
        let mut items = kestrum::decode_iter_from_std_read_with::<String, _, _, _>(
            Source::new(&strings, chunk, 0),
            (),
            setting,
        );
        assert_eq!(items.next(), Some(Ok("a".repeat(100))));
        assert_eq!(items.next(), Some(Ok("c".repeat(50))));
        let refused = items.next().unwrap().unwrap_err();
        assert_eq!(
            refused,
            DecodeError::ReadLimitExceeded { limit: 150 }
                .at(174)
                .reading("String"),
            "chunk {}",
            chunk
        );
        assert!(items.next().is_none());
    }
}

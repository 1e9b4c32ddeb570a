//! `Framed` values: an older type reads a newer one's appended fields away,
//! a frame too short fails, under both settings, from slices and readers.

use kestrum::config::{self, Config, Format};
use kestrum::error::DecodeError;
use kestrum::{BorrowDecode, Decode, Encode, Framed};

#[derive(Debug, Clone, PartialEq, Encode, Decode)]
struct ItemV1 {
    id: u32,
    hp: u16,
}

#[derive(Debug, Clone, PartialEq, Encode, Decode)]
struct ItemV2 {
    id: u32,
    hp: u16,
    level: u16,
    tags: Vec<String>,
}

/// A framed value that borrows, followed by a plain field.
#[derive(Debug, PartialEq, Encode, BorrowDecode)]
struct Note<'a> {
    text: Framed<(&'a str, u8)>,
    after: u16,
}

fn newer() -> Vec<Framed<ItemV2>> {
    (1..4)
        .map(|id| {
            Framed(ItemV2 {
                id,
                hp: 300 * id as u16,
                level: 7,
                tags: vec!["x".repeat(id as usize)],
            })
        })
        .collect()
}

fn older_reads_newer<F: Format>(setting: Config<F>) {
    let bytes = kestrum::encode_to_vec_with(&newer(), setting).unwrap();
    let expected: Vec<Framed<ItemV1>> = newer()
        .into_iter()
        .map(|Framed(item)| {
            Framed(ItemV1 {
                id: item.id,
                hp: item.hp,
            })
        })
        .collect();
    let older: Vec<Framed<ItemV1>> =
        kestrum::decode_from_slice_exact_with(&bytes, (), setting).unwrap();
    assert_eq!(older, expected);
    let from_reader: Vec<Framed<ItemV1>> =
        kestrum::decode_from_std_read_with(&bytes[..], (), setting).unwrap();
    assert_eq!(from_reader, expected);
    // The same type reads itself back.
    let same: Vec<Framed<ItemV2>> =
        kestrum::decode_from_slice_exact_with(&bytes, (), setting).unwrap();
    assert_eq!(same, newer());

    // A newer type in an older frame runs out of its frame: an error at the
    // first field past it, never the next item's bytes.
    let old = kestrum::encode_to_vec_with(&expected, setting).unwrap();
    let error = kestrum::decode_from_slice_with::<Vec<Framed<ItemV2>>, _, _>(&old, (), setting)
        .unwrap_err();
    assert!(
        matches!(error.kind(), DecodeError::UnexpectedEnd { .. }),
        "{}",
        error
    );
    let first_frame = kestrum::encoded_size_with(&expected[0], setting).unwrap();
    let length = kestrum::encoded_size_with(&3usize, setting).unwrap();
    assert_eq!(error.offset(), Some(length + first_frame));
}

#[test]
fn an_older_type_reads_a_newer_ones_framed_values() {
    older_reads_newer(config::standard());
    older_reads_newer(config::compact());
}

#[test]
fn framed_values_borrow_and_carry_their_length() {
    let note = Note {
        text: Framed(("hi", 9)),
        after: 0x0102,
    };
    let bytes = kestrum::encode_to_vec(&note).unwrap();
    // The frame: the length of ("hi", 9), 8 + 2 + 1 bytes, then them.
    assert_eq!(bytes[..8], 11u64.to_le_bytes());
    assert_eq!(bytes.len(), 8 + 11 + 2);
    let back: Note = kestrum::borrow_decode_from_slice_exact(&bytes, ()).unwrap();
    assert_eq!(back, note);
    let compact = kestrum::encode_to_vec_with(&note, config::compact()).unwrap();
    assert_eq!(compact, [4, 2, b'h', b'i', 9, 0x82, 0x02]);

    // A frame announcing more than the input holds is refused at once.
    let mut forged = bytes.clone();
    forged[..8].copy_from_slice(&u64::MAX.to_le_bytes());
    assert!(matches!(
        kestrum::borrow_decode_from_slice::<Note, _>(&forged, ()).map_err(|e| e.kind().clone()),
        Err(DecodeError::LengthExceedsInput { .. })
    ));
}

/// The depth a framed value is sized with is what the encoder has left, so
/// framing changes nothing about where encoding refuses a deep value.
#[test]
fn framing_keeps_the_depth_limit() {
    #[derive(Debug, PartialEq, Encode, Decode)]
    struct Deep(Option<Box<Deep>>);
    let deep = |levels| (0..levels).fold(Deep(None), |inner, _| Deep(Some(Box::new(inner))));
    let setting = config::standard().with_depth_limit(10);
    assert!(kestrum::encode_to_vec_with(&Framed(deep(10)), setting).is_ok());
    assert!(kestrum::encode_to_vec_with(&Framed(deep(11)), setting).is_err());
    // Inside a box, one level fewer is left.
    assert!(kestrum::encode_to_vec_with(&Box::new(Framed(deep(9))), setting).is_ok());
    assert!(kestrum::encode_to_vec_with(&Box::new(Framed(deep(10))), setting).is_err());
}

//! Byte layouts and round trips of the standard types.

use core::fmt::Debug;
use core::marker::PhantomData;

use kestrum::error::DecodeError;
use kestrum::{BorrowDecode, Decode, Encode};

/// Encodes `value`, compares the bytes, and decodes them back both ways.
fn check<T>(value: T, expected: &[u8])
where
    T: Encode + Decode + for<'de> BorrowDecode<'de> + PartialEq + Debug,
{
    let bytes = kestrum::encode_to_vec(&value).unwrap();
    assert_eq!(bytes, expected, "layout of {:?}", value);
    let owned: (T, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(owned, (value, bytes.len()));
    let (borrowed, _): (T, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(borrowed, owned.0);
}

/// `len` as the format's `u64` prefix followed by `rest`.
fn prefixed(len: u64, rest: &[u8]) -> Vec<u8> {
    [&len.to_le_bytes()[..], rest].concat()
}

macro_rules! layouts {
    ($($value:expr => $bytes:expr;)*) => {$( check($value, &$bytes); )*};
}

#[test]
fn integers_are_little_endian_and_fixed_width() {
    layouts! {
        0xabu8 => [0xab];
        0x0102u16 => [0x02, 0x01];
        0x0102_0304u32 => [4, 3, 2, 1];
        0x0102_0304_0506_0708u64 => [8, 7, 6, 5, 4, 3, 2, 1];
        1u128 << 120 => [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1];
        -1i8 => [0xff];
        -2i16 => [0xfe, 0xff];
        i32::MIN => [0, 0, 0, 0x80];
        i64::MAX => [0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f];
        -1i128 => [0xff; 16];
        5usize => [5, 0, 0, 0, 0, 0, 0, 0];
        -1isize => [0xff; 8];
    }
}

#[test]
fn scalars_have_their_documented_layout() {
    layouts! {
        1.0f32 => [0, 0, 0x80, 0x3f];
        -2.5f64 => (-2.5f64).to_bits().to_le_bytes();
        f64::INFINITY => f64::INFINITY.to_bits().to_le_bytes();
        false => [0];
        true => [1];
        'A' => [0x41, 0, 0, 0];
        '\u{10ffff}' => [0xff, 0xff, 0x10, 0];
        () => [];
        PhantomData::<String> => [];
    }
    // NaN is not equal to itself: compare its bits after the round trip.
    let nan = f32::from_bits(0x7fc0_0001);
    let bytes = kestrum::encode_to_vec(&nan).unwrap();
    let (back, _): (f32, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(back.to_bits(), nan.to_bits());
}

#[test]
fn collections_are_length_prefixed_and_arrays_are_not() {
    layouts! {
        String::new() => prefixed(0, &[]);
        "héllo".to_string() => prefixed(6, "héllo".as_bytes());
        "ok".to_string().into_boxed_str() => prefixed(2, b"ok");
        vec![1u16, 2] => prefixed(2, &[1, 0, 2, 0]);
        vec![vec![7u8], vec![]] => [prefixed(2, &prefixed(1, &[7])), prefixed(0, &[])].concat();
        vec![1i8, -1].into_boxed_slice() => prefixed(2, &[1, 0xff]);
        [1u8, 2, 3] => [1, 2, 3];
        [0u8; 0] => [];
        ["a".to_string(), "bc".to_string()] => [prefixed(1, b"a"), prefixed(2, b"bc")].concat();
        None::<u32> => [0];
        Some(5u8) => [1, 5];
        Some(None::<u8>) => [1, 0];
        Box::new(7u32) => [7, 0, 0, 0];
        (1u8, true, 'z') => [1, 1, b'z', 0, 0, 0];
        (1u8, 2u8, 3u8, 4u8, 5u8, 6u8, 7u8, 8u8, 9u8, 10u8, 11u8, 12u16)
            => [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0];
    }
}

#[test]
fn borrowed_slices_share_the_owned_layout() {
    let text = "naïve";
    let bytes = kestrum::encode_to_vec(&text).unwrap();
    assert_eq!(bytes, kestrum::encode_to_vec(&text.to_string()).unwrap());
    let (back, read): (&str, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((back, read), (text, bytes.len()));

    let raw: &[u8] = &[0, 255, 7];
    let bytes = kestrum::encode_to_vec(&raw).unwrap();
    assert_eq!(bytes, kestrum::encode_to_vec(&raw.to_vec()).unwrap());
    let (back, _): (&[u8], usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(back, raw);

    let words = vec!["ab", "", "c"];
    let bytes = kestrum::encode_to_vec(&words).unwrap();
    let (back, _): (Vec<&str>, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(back, words);
}

#[test]
fn decoding_stops_after_the_value() {
    let (value, read): (u16, usize) = kestrum::decode_from_slice(&[1, 0, 9, 9], ()).unwrap();
    assert_eq!((value, read), (1, 2));
}

#[test]
fn invalid_values_are_refused() {
    let utf8_error = String::from_utf8(vec![0xff]).unwrap_err().utf8_error();
    let cases: Vec<(&str, Result<(), DecodeError>, DecodeError)> = vec![
        ("bool", decode::<bool>(&[2]), DecodeError::InvalidBool(2)),
        (
            "char",
            decode::<char>(&0xd800u32.to_le_bytes()),
            DecodeError::InvalidChar(0xd800),
        ),
        (
            "char beyond Unicode",
            decode::<char>(&0x11_0000u32.to_le_bytes()),
            DecodeError::InvalidChar(0x11_0000),
        ),
        (
            "option tag",
            decode::<Option<u8>>(&[2, 0]),
            DecodeError::InvalidOptionTag(2),
        ),
        (
            "string",
            decode::<String>(&prefixed(1, &[0xff])),
            DecodeError::Utf8(utf8_error),
        ),
        (
            "borrowed str",
            borrow_decode::<&str>(&prefixed(1, &[0xff])),
            DecodeError::Utf8(utf8_error),
        ),
        (
            "truncated u32",
            decode::<u32>(&[1, 2]),
            DecodeError::UnexpectedEnd { additional: 2 },
        ),
    ];
    for (what, result, expected) in cases {
        assert_eq!(result, Err(expected), "{}", what);
    }
}

fn decode<T: Decode + Debug>(bytes: &[u8]) -> Result<(), DecodeError> {
    kestrum::decode_from_slice::<T, _>(bytes, ())
        .map(|_| ())
        .map_err(|error| error.kind().clone())
}

fn borrow_decode<'de, T: BorrowDecode<'de> + Debug>(bytes: &'de [u8]) -> Result<(), DecodeError> {
    kestrum::borrow_decode_from_slice::<T, _>(bytes, ())
        .map(|_| ())
        .map_err(|error| error.kind().clone())
}

/// The elements' bytes one after another, each written alone.
fn element_by_element<T: Encode>(elements: &[T]) -> Vec<u8> {
    elements
        .iter()
        .flat_map(|element| kestrum::encode_to_vec(element).unwrap())
        .collect()
}

/// Slices of primitives are written in blocks and bytes read whole: the
/// bytes must be those of each element written alone, on either side of a
/// block's end, and read back the same from a slice and from a reader.
fn check_blocks<T>(make: impl Fn(usize) -> T)
where
    T: Encode + Decode + for<'de> BorrowDecode<'de> + PartialEq + Debug + Clone,
{
    for len in [0, 1, 2, 31, 32, 33, 255, 256, 257, 1000] {
        let elements: Vec<T> = (0..len).map(&make).collect();
        let bytes = kestrum::encode_to_vec(&elements).unwrap();
        assert_eq!(bytes, prefixed(len as u64, &element_by_element(&elements)));
        assert_eq!(
            kestrum::decode_from_slice::<Vec<T>, _>(&bytes, ()).unwrap(),
            (elements.clone(), bytes.len())
        );
        assert_eq!(
            kestrum::borrow_decode_from_slice::<Vec<T>, _>(&bytes, ()).unwrap(),
            (elements.clone(), bytes.len())
        );
        let from_reader: Vec<T> = kestrum::decode_from_std_read(&bytes[..], ()).unwrap();
        assert_eq!(from_reader, elements);
    }
    let array: [T; 300] = core::array::from_fn(&make);
    let bytes = kestrum::encode_to_vec(&array).unwrap();
    assert_eq!(bytes, element_by_element(&array));
    let (back, read): ([T; 300], usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((&back[..], read), (&array[..], bytes.len()));
    let (back, _): ([T; 300], usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(&back[..], &array[..]);
    let truncated = kestrum::decode_from_slice::<[T; 300], _>(&bytes[..bytes.len() - 1], ());
    assert!(matches!(
        truncated.map_err(|error| error.kind().clone()),
        Err(DecodeError::UnexpectedEnd { .. })
    ));
}

#[test]
fn slices_and_arrays_of_primitives_keep_each_elements_bytes() {
    check_blocks(|i| i as u8);
    check_blocks(|i| (i as i8).wrapping_mul(7));
    check_blocks(|i| (i as u16).wrapping_mul(257));
    check_blocks(|i| (i as i32).wrapping_mul(-40503));
    check_blocks(|i| (i as u64).wrapping_mul(0x9e37_79b9_7f4a_7c15));
    check_blocks(|i| (i as i128) << 70 | i as i128);
    check_blocks(|i| i as f32 * -0.5);
    check_blocks(|i| f64::from_bits(i as u64 * 0x0101_0101));
    check_blocks(|i| i % 3 == 0);
    check_blocks(|i| i as usize * 3);
}

/// Encodes `value` under the compact setting, compares the bytes, and
/// decodes them back both ways.
fn check_compact<T>(value: T, expected: &[u8])
where
    T: Encode + Decode + for<'de> BorrowDecode<'de> + PartialEq + Debug,
{
    let compact = kestrum::config::compact();
    let bytes = kestrum::encode_to_vec_with(&value, compact).unwrap();
    assert_eq!(bytes, expected, "compact layout of {:?}", value);
    assert_eq!(kestrum::encoded_size_with(&value, compact), Ok(bytes.len()));
    let owned: (T, usize) = kestrum::decode_from_slice_with(&bytes, (), compact).unwrap();
    assert_eq!(owned, (value, bytes.len()));
    let (borrowed, _): (T, usize) =
        kestrum::borrow_decode_from_slice_with(&bytes, (), compact).unwrap();
    assert_eq!(borrowed, owned.0);
    let from_reader: T = kestrum::decode_from_std_read_with(&bytes[..], (), compact).unwrap();
    assert_eq!(from_reader, owned.0);
}

#[test]
fn compact_integers_are_leb128_and_signed_ones_zigzag() {
    macro_rules! compact {
        ($($value:expr => $bytes:expr;)*) => {$( check_compact($value, &$bytes); )*};
    }
    compact! {
        0u64 => [0];
        127u32 => [0x7f];
        128u16 => [0x80, 0x01];
        300u32 => [0xac, 0x02];
        u16::MAX => [0xff, 0xff, 0x03];
        u64::MAX => [0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01];
        u128::MAX => [[0xff; 18].as_slice(), &[0x03]].concat();
        0i32 => [0];
        -1i64 => [1];
        1i16 => [2];
        -64i32 => [0x7f];
        64i32 => [0x80, 0x01];
        i64::MIN => [0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01];
        i128::MIN => [[0xff; 18].as_slice(), &[0x03]].concat();
        300usize => [0xac, 0x02];
        -3isize => [5];
        // A byte and the types of no integer are as under the standard setting.
        0xffu8 => [0xff];
        -1i8 => [0xff];
        true => [1];
        1.5f32 => 1.5f32.to_le_bytes();
        'é' => [0xe9, 0, 0, 0];
        // Lengths and variant indices are varints too.
        "x".to_string() => [1, b'x'];
        vec![300u32, 1] => [2, 0xac, 0x02, 1];
        Some(200u16) => [1, 0xc8, 0x01];
        Err::<u8, u8>(7) => [1, 7];
        (5u64, 300u32, "x".to_string()) => [5, 0xac, 0x02, 1, b'x'];
    }
}

#[test]
fn compact_integers_have_one_encoding() {
    let compact = kestrum::config::compact();
    let invalid = |type_name| Err(DecodeError::InvalidVarint { type_name });
    let invalid_u16 = DecodeError::InvalidVarint { type_name: "u16" }.at(0);
    let cases: [(&[u8], Result<u64, DecodeError>); 5] = [
        // A longer form than needed: 1 as two bytes, 0 as two bytes.
        (&[0x81, 0x00], invalid("u64")),
        (&[0x80, 0x00], invalid("u64")),
        // Past 64 bits, and longer than any u64.
        (
            &[0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02],
            invalid("u64"),
        ),
        (&[0x80; 11], invalid("u64")),
        (
            &[0x80, 0x80],
            Err(DecodeError::UnexpectedEnd { additional: 1 }),
        ),
    ];
    for (bytes, expected) in cases {
        let found = kestrum::decode_from_slice_with::<u64, _, _>(bytes, (), compact);
        assert_eq!(
            found
                .map(|(value, _)| value)
                .map_err(|error| error.kind().clone()),
            expected,
            "{:x?}",
            bytes
        );
    }
    // A u16 past its 16 bits, from a slice and from a reader.
    let wide = [0xff, 0xff, 0x04];
    assert_eq!(
        kestrum::decode_from_slice_with::<u16, _, _>(&wide, (), compact),
        Err(invalid_u16.clone())
    );
    assert_eq!(
        kestrum::decode_from_std_read_with::<u16, _, _, _>(&wide[..], (), compact),
        Err(invalid_u16)
    );
}

/// Exact decoding takes the whole input or fails, saying how many bytes are
/// left and where the value ended, in each of its forms.
#[test]
fn exact_decoding_refuses_bytes_left_over() {
    let compact = kestrum::config::compact();
    let stray = [5, 0, 0, 0, 0xaa];
    fn trailing<T>(count: usize, at: usize) -> Result<T, DecodeError> {
        Err(DecodeError::TrailingBytes { count }.at(at))
    }
    assert_eq!(
        kestrum::decode_from_slice_exact::<u32, _>(&stray[..4], ()),
        Ok(5)
    );
    assert_eq!(
        kestrum::decode_from_slice_exact::<u32, _>(&stray, ()),
        trailing(1, 4)
    );
    assert_eq!(
        kestrum::decode_from_slice_exact_with::<u32, _, _>(&stray, (), compact),
        trailing(4, 1)
    );
    let text = [1, 0, 0, 0, 0, 0, 0, 0, b'x', 0, 0];
    assert_eq!(
        kestrum::borrow_decode_from_slice_exact::<&str, _>(&text, ()),
        trailing(2, 9)
    );
    assert_eq!(
        kestrum::borrow_decode_from_slice_exact_with::<&str, _, _>(&[1, b'x'], (), compact),
        Ok("x")
    );
    let error = kestrum::decode_from_slice_exact::<u32, _>(&stray, ()).unwrap_err();
    assert_eq!(
        error.to_string(),
        "at byte 4: 1 bytes are left after the value"
    );
    // A value that does not decode fails as it would with bytes after it.
    assert_eq!(
        kestrum::decode_from_slice_exact::<u64, _>(&stray, ()).map_err(|error| error.offset()),
        Err(Some(0))
    );
}

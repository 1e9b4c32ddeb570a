//! The no_std library's derived types round-trip, keep the layout of the
//! standard build, and report failures as errors.

use kestrum::error::{DecodeError, EncodeError};
use kestrum_no_std_check::{
    borrow_round_trip, round_trip, round_trip_samples, sample_frame, sample_reading, Event, Failure,
};

#[test]
fn derived_types_round_trip_without_std() {
    assert_eq!(round_trip_samples(), Ok(true));
}

#[test]
fn derived_layout_is_the_standard_one() {
    let mut buffer = [0u8; 64];
    let written = kestrum::encode_into_slice(&sample_reading(), &mut buffer).unwrap();
    let mut expected = vec![0x02, 0x01];
    expected.extend_from_slice(&(-5i64).to_le_bytes());
    expected.extend_from_slice(&[1, 0, 1, 1, 7]);
    expected.extend_from_slice(&(-70_000i32).to_le_bytes());
    expected.extend_from_slice(&u32::from('µ').to_le_bytes());
    assert_eq!(buffer[..written], expected[..]);

    let written = kestrum::encode_into_slice(&Event::Sample(-2i16), &mut buffer).unwrap();
    assert_eq!(buffer[..written], [1, 0, 0, 0, 0xfe, 0xff]);
}

#[test]
fn failures_come_back_as_errors() {
    let needed = kestrum::encoded_size(&sample_reading()).unwrap();
    let mut small = [0u8; 4];
    assert_eq!(
        round_trip(&sample_reading(), &mut small),
        Err(Failure::Encode(EncodeError::BufferTooSmall {
            needed,
            capacity: 4
        }))
    );
    let mut small = [0u8; 10];
    assert!(matches!(
        borrow_round_trip(&sample_frame(), &mut small),
        Err(Failure::Encode(EncodeError::BufferTooSmall {
            capacity: 10,
            ..
        }))
    ));

    // An unknown variant index, a bad tag and a cut-off input.
    let unknown = kestrum::decode_from_slice::<Event<u8>, _>(&[9, 0, 0, 0], ());
    assert!(matches!(
        unknown.as_ref().map_err(DecodeError::kind),
        Err(DecodeError::UnexpectedVariant { found: 9, .. })
    ));
    assert_eq!(
        kestrum::decode_from_slice::<Option<u8>, _>(&[2, 0], ())
            .as_ref()
            .map_err(DecodeError::kind),
        Err(&DecodeError::InvalidOptionTag(2))
    );
    assert!(matches!(
        kestrum::decode_from_slice::<Event<u8>, _>(&[2, 0, 0, 0, 1], ())
            .as_ref()
            .map_err(DecodeError::kind),
        Err(DecodeError::UnexpectedEnd { .. })
    ));
}

#[cfg(feature = "alloc")]
#[test]
fn alloc_types_round_trip_without_std() {
    assert_eq!(kestrum_no_std_check::round_trip_alloc_samples(), Ok(true));
}

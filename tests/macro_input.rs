//! Input that only the compiler produces: types declared by `macro_rules!`
//! (with `$name:ident`, `$t:ty`, `$crate::` paths and invisible groups),
//! raw identifiers, and a runtime reached through a re-export.

use kestrum::{Decode, Encode};

/// Satisfied by the types the macros below are instantiated with.
pub trait Unit {
    const SYMBOL: &'static str;
}

#[derive(Encode, Decode, PartialEq, Debug, Clone, Copy)]
pub struct Celsius(pub i16);

impl Unit for Celsius {
    const SYMBOL: &'static str = "°C";
}

/// A struct and an enum per invocation. `$crate` stands in the generic
/// bounds, which the derives copy into their impls; `$t` arrives as an
/// invisible group.
macro_rules! declare_sensor {
    ($name:ident, $kind:ident, $t:ty) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        pub struct $name<U: $crate::Unit = $t>
        where
            U: ::core::fmt::Debug,
        {
            pub last: U,
            pub history: Vec<$t>,
            pub label: $crate::Label,
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        pub enum $kind<U>
        where
            U: $crate::Unit,
        {
            Reading($t, U),
            Fault { code: $t },
            Idle,
        }
    };
}

#[derive(Encode, Decode, PartialEq, Debug)]
pub struct Label(pub String);

declare_sensor!(Thermometer, ThermometerEvent, Celsius);
declare_sensor!(Counter, CounterEvent, u8);

impl Unit for u8 {
    const SYMBOL: &'static str = "";
}

fn check<T>(value: &T, bytes: &[u8])
where
    T: Encode + Decode + for<'de> kestrum::BorrowDecode<'de> + PartialEq + std::fmt::Debug,
{
    assert_eq!(kestrum::encode_to_vec(value).unwrap(), bytes);
    let (decoded, _): (T, usize) = kestrum::decode_from_slice(bytes, ()).unwrap();
    assert_eq!(&decoded, value);
    let (borrowed, _): (T, usize) = kestrum::borrow_decode_from_slice(bytes, ()).unwrap();
    assert_eq!(&borrowed, value);
}

#[test]
fn types_declared_by_macro_rules() {
    let thermometer: Thermometer = Thermometer {
        last: Celsius(-1),
        history: vec![Celsius(2)],
        label: Label("t".to_string()),
    };
    check(
        &thermometer,
        &[
            0xff, 0xff, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, b't',
        ],
    );
    assert_eq!(
        kestrum::encode_to_vec(&Counter::<u8> {
            last: 1,
            history: vec![],
            label: Label(String::new()),
        })
        .unwrap(),
        [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    );
    check(
        &ThermometerEvent::Reading(Celsius(3), Celsius(4)),
        &[0, 0, 0, 0, 3, 0, 4, 0],
    );
    check(
        &CounterEvent::<Celsius>::Fault { code: 9 },
        &[1, 0, 0, 0, 9],
    );
    check(&CounterEvent::<u8>::Idle, &[2, 0, 0, 0]);
}

/// The field names, the variant names and the type name are raw identifiers.
#[derive(Encode, Decode, PartialEq, Debug)]
#[allow(non_camel_case_types)]
struct r#struct {
    r#type: u8,
    r#match: Option<u8>,
    plain: u8,
}

#[derive(Encode, Decode, PartialEq, Debug)]
#[allow(non_camel_case_types)]
enum r#enum {
    r#loop,
    r#fn { r#in: u8 },
}

#[test]
fn raw_identifiers() {
    check(
        &r#struct {
            r#type: 1,
            r#match: Some(2),
            plain: 3,
        },
        &[1, 1, 2, 3],
    );
    check(&r#enum::r#loop, &[0, 0, 0, 0]);
    check(&r#enum::r#fn { r#in: 5 }, &[1, 0, 0, 0, 5]);
}

/// The runtime under another path, as a crate that wraps it would have it.
pub mod codec {
    pub use ::kestrum as runtime;
}

#[derive(codec::runtime::Encode, codec::runtime::Decode, PartialEq, Debug)]
#[kestrum(crate = "crate::codec::runtime")]
struct Reexported<T> {
    value: T,
    choice: Choice,
}

#[derive(codec::runtime::Encode, codec::runtime::Decode, PartialEq, Debug)]
#[kestrum(crate = "codec::runtime")]
enum Choice {
    No,
    Yes(u8),
}

#[test]
fn crate_path_through_a_re_export() {
    check(
        &Reexported {
            value: 7u16,
            choice: Choice::Yes(1),
        },
        &[7, 0, 1, 0, 0, 0, 1],
    );
    check(&Choice::No, &[0, 0, 0, 0]);
}

/// A `macro_rules!` macro that exports a type from "a library": the derive
/// path and the runtime path come through `$crate`.
macro_rules! library_type {
    ($vis:vis struct $name:ident { $($field:ident : $t:ty),* $(,)? }) => {
        #[derive($crate::codec::runtime::Encode, $crate::codec::runtime::Decode, PartialEq, Debug)]
        #[kestrum(crate = "crate::codec::runtime")]
        $vis struct $name { $($field: $t),* }
    };
}

library_type!(
    pub struct Version {
        major: u8,
        minor: u8,
    }
);

#[test]
fn derive_named_through_crate_in_a_macro() {
    check(&Version { major: 1, minor: 2 }, &[1, 2]);
}

/// Doc comments reach the derive as raw string attributes, quotes and all:
/// "quoted", r#"raw"#, and a block comment over several lines.
#[derive(Encode, Decode, PartialEq, Debug)]
enum Documented {
    /** A block doc comment
    with a "quote" and a line break. */
    First(
        /// A "field" doc comment.
        u8,
    ),
    #[doc = "an \"escaped\" doc attribute"]
    Second {
        /// ```text
        /// "#" "##"
        /// ```
        value: u8,
    },
}

#[test]
fn documented_items() {
    check(&Documented::First(1), &[0, 0, 0, 0, 1]);
    check(&Documented::Second { value: 2 }, &[1, 0, 0, 0, 2]);
}

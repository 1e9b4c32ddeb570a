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

/// Known only to serde, for fields that go through the bridge.
#[derive(serde::Serialize, serde::Deserialize, PartialEq, Debug)]
pub struct Stamp(pub u16);

/// Attributes that a macro forwards with `$(#[$m:meta])*` reach the derive
/// wrapped: `#[<kestrum(bounds = "")>]`. Without the bounds the impls would
/// ask `F: Encode`, which `fn(u8) -> u8` is not.
macro_rules! forward {
    ($(#[$m:meta])* $name:ident { $(#[$fm:meta])* $field:ident }) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        $(#[$m])*
        pub struct $name<F> {
            f: core::marker::PhantomData<F>,
            $(#[$fm])*
            $field: Stamp,
        }
    };
}

forward! {
    /// Forwarded documentation.
    #[kestrum(bounds = "")]
    Holder { #[kestrum(with_serde)] stamp }
}

#[test]
fn attributes_forwarded_through_meta_fragments() {
    check(
        &Holder::<fn(u8) -> u8> {
            f: core::marker::PhantomData,
            stamp: Stamp(0x0102),
        },
        &[2, 1],
    );
}

// One macro per kind of fragment, each putting its fragments in every place
// of a type definition that Rust allows them: what macro_rules! wraps in an
// invisible group (all but `ident` and `tt`) must read as if written out.

macro_rules! ident_fragments {
    ($kw:ident $name:ident $t:ident $n:ident $field:ident $tag:ident $key:ident $flag:ident,
     $enum_kw:ident $enum_name:ident $variant:ident) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        #[$tag($key = "")]
        pub $kw $name<$t, const $n: usize> {
            pub $field: [core::marker::PhantomData<$t>; $n],
            #[$tag($flag)]
            pub stamp: Stamp,
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        pub $enum_kw $enum_name {
            $variant { $field: u8 },
        }
    };
}

ident_fragments!(struct IdentStruct T N marks kestrum bounds with_serde, enum IdentEnum Only);

macro_rules! lifetime_fragments {
    ($lt:lifetime, $short:lifetime, $tt:tt) => {
        #[derive(Encode, kestrum::BorrowDecode, PartialEq, Debug)]
        pub struct LifetimeStruct<$lt, $short: $lt, $tt>(pub &$lt str, pub &$short [u8], pub &$tt str);

        #[derive(Encode, kestrum::BorrowDecode, PartialEq, Debug)]
        pub enum LifetimeEnum<#[allow(unused)] $lt> {
            Text { text: &$lt str },
        }
    };
}

lifetime_fragments!('a, 'b, 'c);

macro_rules! ty_fragments {
    ($t:ty, $default:ty, $n:ty) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        pub struct TyStruct<T = $default, const N: $n = 2>
        where
            $t: Copy,
        {
            pub value: $t,
            pub list: [T; N],
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        pub enum TyEnum {
            Tuple($t, Vec<$t>),
            Named { value: $t },
        }
    };
}

ty_fragments!(u16, u8, usize);

macro_rules! path_fragments {
    ($bound:path, $t:path) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        pub struct PathStruct<T: $bound>
        where
            T: $bound,
        {
            pub value: T,
            pub other: $t,
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        pub enum PathEnum {
            Only($t),
        }
    };
}

path_fragments!(core::fmt::Debug, crate::Celsius);

macro_rules! meta_fragments {
    ($(#[$m:meta])*, $item:meta, $field_item:meta, #[$variant:meta], #[$param:meta]) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        $(#[$m])*
        pub struct MetaStruct<#[$param] F>(pub core::marker::PhantomData<F>);

        #[derive(Encode, Decode, PartialEq, Debug)]
        #[kestrum($item)]
        pub enum MetaEnum {
            #[$variant]
            Only(#[kestrum($field_item)] Stamp),
        }
    };
}

meta_fragments!(
    #[doc = "forwarded"] #[kestrum(bounds = "")],
    decode_context = "()",
    with_serde,
    #[doc = "a variant"],
    #[allow(unused)]
);

macro_rules! vis_fragments {
    ($inherited:vis, $vis:vis, $field_vis:vis) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        $vis struct VisStruct {
            $field_vis a: u8,
            $inherited b: u8,
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        $inherited struct VisTuple($field_vis u8, $inherited u8);
    };
}

vis_fragments!(, pub, pub(crate));

macro_rules! literal_fragments {
    ($bounds:literal, $n:literal, $first:literal, $negative:literal, $magnitude:literal) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        #[kestrum(bounds = $bounds)]
        pub struct LiteralStruct<F, const N: usize = $n> {
            pub marker: core::marker::PhantomData<F>,
            pub items: [u8; $n],
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        pub enum LiteralEnum {
            First = $first,
            Negative = $negative,
            Negated = -$magnitude,
        }
    };
}

literal_fragments!("", 2, 7, -3, 5);

macro_rules! expr_fragments {
    ($crate_path:expr, $len:expr, $first:expr) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        #[kestrum(crate = $crate_path)]
        pub struct ExprStruct<const N: usize = { $len }> {
            pub items: [u8; $len],
        }

        #[derive(Encode, Decode, PartialEq, Debug)]
        pub enum ExprEnum {
            First = $first,
            Second,
        }
    };
}

expr_fragments!("crate::codec::runtime", 1 + 1, 1 << 2);

macro_rules! tt_fragments {
    ($($item:tt)*) => {
        #[derive(Encode, Decode, PartialEq, Debug)]
        $($item)*
    };
}

tt_fragments! {
    #[kestrum(bounds = "")]
    pub struct TtStruct<T>(pub core::marker::PhantomData<T>, pub u8);
}

/// Encodes, decodes and borrow-decodes `value`; its encoding.
fn round_trip<T>(value: &T) -> Vec<u8>
where
    T: Encode + Decode + for<'de> kestrum::BorrowDecode<'de> + PartialEq + std::fmt::Debug,
{
    let bytes = kestrum::encode_to_vec(value).unwrap();
    check(value, &bytes);
    bytes
}

/// Encodes and borrow-decodes `value`; its encoding.
fn borrow_round_trip<'de, T>(value: &T, bytes: &'de mut Vec<u8>) -> &'de [u8]
where
    T: Encode + kestrum::BorrowDecode<'de> + PartialEq + std::fmt::Debug,
{
    *bytes = kestrum::encode_to_vec(value).unwrap();
    let (decoded, _): (T, usize) = kestrum::borrow_decode_from_slice(bytes, ()).unwrap();
    assert_eq!(&decoded, value);
    bytes
}

#[test]
fn every_kind_of_fragment_in_every_place() {
    let (mut text, mut named) = (Vec::new(), Vec::new());
    let cases: Vec<(&str, Vec<u8>, &[u8])> = vec![
        (
            "ident",
            round_trip(&IdentStruct::<fn(), 2> {
                marks: [core::marker::PhantomData; 2],
                stamp: Stamp(3),
            }),
            &[3, 0],
        ),
        (
            "ident",
            round_trip(&IdentEnum::Only { marks: 4 }),
            &[0, 0, 0, 0, 4],
        ),
        (
            "lifetime",
            borrow_round_trip(&LifetimeStruct("a", b"b", "c"), &mut text).to_vec(),
            &[
                1, 0, 0, 0, 0, 0, 0, 0, b'a', 1, 0, 0, 0, 0, 0, 0, 0, b'b', 1, 0, 0, 0, 0, 0, 0, 0,
                b'c',
            ],
        ),
        (
            "lifetime",
            borrow_round_trip(&LifetimeEnum::Text { text: "d" }, &mut named).to_vec(),
            &[0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, b'd'],
        ),
        (
            "ty",
            round_trip(&TyStruct::<u8, 2> {
                value: 0x0102,
                list: [3, 4],
            }),
            &[2, 1, 3, 4],
        ),
        (
            "ty",
            round_trip(&TyEnum::Tuple(5, vec![])),
            &[0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0],
        ),
        (
            "ty",
            round_trip(&TyEnum::Named { value: 6 }),
            &[1, 0, 0, 0, 6, 0],
        ),
        (
            "path",
            round_trip(&PathStruct {
                value: 7u8,
                other: Celsius(8),
            }),
            &[7, 8, 0],
        ),
        (
            "path",
            round_trip(&PathEnum::Only(Celsius(9))),
            &[0, 0, 0, 0, 9, 0],
        ),
        (
            "meta",
            round_trip(&MetaStruct::<fn()>(core::marker::PhantomData)),
            &[],
        ),
        (
            "meta",
            round_trip(&MetaEnum::Only(Stamp(10))),
            &[0, 0, 0, 0, 10, 0],
        ),
        ("vis", round_trip(&VisStruct { a: 11, b: 12 }), &[11, 12]),
        ("vis", round_trip(&VisTuple(13, 14)), &[13, 14]),
        (
            "literal",
            round_trip(&LiteralStruct::<fn(), 2> {
                marker: core::marker::PhantomData,
                items: [15, 16],
            }),
            &[15, 16],
        ),
        ("literal", round_trip(&LiteralEnum::Negated), &[2, 0, 0, 0]),
        (
            "expr",
            round_trip(&ExprStruct::<2> { items: [17, 18] }),
            &[17, 18],
        ),
        ("expr", round_trip(&ExprEnum::Second), &[1, 0, 0, 0]),
        (
            "tt",
            round_trip(&TtStruct::<fn()>(core::marker::PhantomData, 19)),
            &[19],
        ),
    ];
    for (kind, encoded, expected) in cases {
        assert_eq!(encoded, expected, "{kind} fragments");
    }
    // The discriminants stand as written.
    assert_eq!(
        [
            LiteralEnum::First as i32,
            LiteralEnum::Negative as i32,
            LiteralEnum::Negated as i32
        ],
        [7, -3, -5]
    );
    assert_eq!(ExprEnum::Second as i32, 5);
}

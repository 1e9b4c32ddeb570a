//! The types of `std`. The bytes of each type are in the crate page's format
//! table (README.md), the one place the layout is described; a test keeps
//! every type with an impl there.
//!
//! A `HashMap`'s bytes follow its iteration order, which depends on its
//! hasher and history: equal maps may encode differently. Use a `BTreeMap`
//! where equal values must have equal bytes. A repeated key or element on
//! decode is refused with `DecodeError::DuplicateKey`.

use std::collections::{HashMap, HashSet};
use std::ffi::{CStr, CString, OsStr, OsString};
use std::hash::{BuildHasher, Hash};
use std::net::{IpAddr, Ipv4Addr, Ipv6Addr, SocketAddr, SocketAddrV4, SocketAddrV6};
use std::path::{Path, PathBuf};
use std::sync::{Mutex, RwLock};
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use super::alloc_types::reserved_capacity;
use super::collections::{encode_items, refuse_duplicate};
use super::core_types::{encode_variant, read_variant, unexpected_variant, TWO_VARIANTS};
use super::read_collection_len;
use crate::de::{
    error_at, nested, noted, place_at, read_len_of, BorrowDecode, BorrowDecoder, Decoder,
};
use crate::enc::Encoder;
use crate::error::{DecodeError, EncodeError};
use crate::{Decode, Encode};

/// The capacity a hash table of `len` entries of type `T` reserves, as
/// `reserved_capacity` gives it: a table with room for `n` entries allocates
/// up to about `2n` slots of the entry and a control byte each.
fn hash_capacity<T, D: Decoder + ?Sized>(decoder: &mut D, len: usize) -> usize {
    reserved_capacity(decoder, len, 2 * (core::mem::size_of::<T>() + 1))
}

impl<K: Encode, V: Encode, S> Encode for HashMap<K, V, S> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_items(encoder, self.len(), self)
    }
}

// As the collections of `alloc`, one nesting level deeper, each loop
// written out.
fn decode_hash_map<K: Eq + Hash, V, S: BuildHasher + Default, D: Decoder + ?Sized>(
    decoder: &mut D,
    mut read_key: impl FnMut(&mut D) -> Result<K, DecodeError>,
    mut read_value: impl FnMut(&mut D) -> Result<V, DecodeError>,
) -> Result<HashMap<K, V, S>, DecodeError> {
    nested(decoder, |decoder| {
        let len = read_collection_len::<(K, V), _>(decoder, "HashMap")?;
        let capacity = hash_capacity::<(K, V), _>(decoder, len);
        let mut map = HashMap::with_capacity_and_hasher(capacity, S::default());
        for _ in 0..len {
            let start = decoder.offset();
            let (key, value) =
                counted_element!(decoder, (K, V), (read_key(decoder)?, read_value(decoder)?));
            refuse_duplicate(map.insert(key, value).is_none(), start, "HashMap")?;
        }
        Ok(map)
    })
}

impl<C, K, V, S> Decode<C> for HashMap<K, V, S>
where
    K: Decode<C> + Eq + Hash,
    V: Decode<C>,
    S: BuildHasher + Default,
{
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_hash_map(decoder, K::decode, V::decode)
    }
}

impl<'de, C, K, V, S> BorrowDecode<'de, C> for HashMap<K, V, S>
where
    K: BorrowDecode<'de, C> + Eq + Hash,
    V: BorrowDecode<'de, C>,
    S: BuildHasher + Default,
{
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_hash_map(decoder, K::borrow_decode, V::borrow_decode)
    }
}

impl<T: Encode, S> Encode for HashSet<T, S> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_items(encoder, self.len(), self)
    }
}

fn decode_hash_set<T: Eq + Hash, S: BuildHasher + Default, D: Decoder + ?Sized>(
    decoder: &mut D,
    mut read_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<HashSet<T, S>, DecodeError> {
    nested(decoder, |decoder| {
        let len = read_collection_len::<T, _>(decoder, "HashSet")?;
        let capacity = hash_capacity::<T, _>(decoder, len);
        let mut set = HashSet::with_capacity_and_hasher(capacity, S::default());
        for _ in 0..len {
            let start = decoder.offset();
            let element = counted_element!(decoder, T, read_element(decoder)?);
            refuse_duplicate(set.insert(element), start, "HashSet")?;
        }
        Ok(set)
    })
}

impl<C, T: Decode<C> + Eq + Hash, S: BuildHasher + Default> Decode<C> for HashSet<T, S> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_hash_set(decoder, T::decode)
    }
}

impl<'de, C, T, S> BorrowDecode<'de, C> for HashSet<T, S>
where
    T: BorrowDecode<'de, C> + Eq + Hash,
    S: BuildHasher + Default,
{
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_hash_set(decoder, T::borrow_decode)
    }
}

// Locks hold their value inline, so a type cannot contain itself through
// one: they decode at the level they are at. A poisoned lock is refused
// rather than encoding a value a panic may have left half-written.
impl<T: Encode + ?Sized> Encode for Mutex<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        let value = self
            .lock()
            .map_err(|_| EncodeError::LockPoisoned { type_name: "Mutex" })?;
        (*value).encode(encoder)
    }
}

decode_as_wrapped!(Mutex => Mutex::new);

impl<T: Encode + ?Sized> Encode for RwLock<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        let value = self.read().map_err(|_| EncodeError::LockPoisoned {
            type_name: "RwLock",
        })?;
        (*value).encode(encoder)
    }
}

decode_as_wrapped!(RwLock => RwLock::new);

impl Encode for SystemTime {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.duration_since(UNIX_EPOCH)
            .map_err(|_| EncodeError::TimeBeforeEpoch)?
            .encode(encoder)
    }
}

impl<C> Decode<C> for SystemTime {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let start = decoder.offset();
        let since_epoch = <Duration as Decode<C>>::decode(decoder)?;
        UNIX_EPOCH.checked_add(since_epoch).ok_or_else(|| {
            place_at(
                start,
                DecodeError::OutOfRange {
                    type_name: "SystemTime",
                },
            )
        })
    }
}

impl Encode for Ipv4Addr {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(&self.octets())
    }
}

impl<C> Decode<C> for Ipv4Addr {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let mut octets = [0u8; 4];
        decoder.read(&mut octets)?;
        Ok(Ipv4Addr::from(octets))
    }
}

impl Encode for Ipv6Addr {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(&self.octets())
    }
}

impl<C> Decode<C> for Ipv6Addr {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let mut octets = [0u8; 16];
        decoder.read(&mut octets)?;
        Ok(Ipv6Addr::from(octets))
    }
}

/// The enums of an IPv4 or an IPv6 address are written as derived enums
/// are: the variant's index as `u32` (`V4` 0, `V6` 1), then the address.
macro_rules! v4_or_v6 {
    ($($ty:ident: $v4:ty, $v6:ty);* $(;)?) => {$(
        impl Encode for $ty {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                match self {
                    $ty::V4(address) => {
                        encode_variant(encoder, 0)?;
                        address.encode(encoder)
                    }
                    $ty::V6(address) => {
                        encode_variant(encoder, 1)?;
                        address.encode(encoder)
                    }
                }
            }
        }

        impl<C> Decode<C> for $ty {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                match read_variant(decoder)? {
                    0 => <$v4 as Decode<C>>::decode(decoder).map($ty::V4),
                    1 => <$v6 as Decode<C>>::decode(decoder).map($ty::V6),
                    found => Err(unexpected_variant(found, stringify!($ty), &TWO_VARIANTS)),
                }
            }
        }
    )*};
}

v4_or_v6!(IpAddr: Ipv4Addr, Ipv6Addr; SocketAddr: SocketAddrV4, SocketAddrV6);

impl Encode for SocketAddrV4 {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.ip().encode(encoder)?;
        self.port().encode(encoder)
    }
}

impl<C> Decode<C> for SocketAddrV4 {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let ip = <Ipv4Addr as Decode<C>>::decode(decoder)?;
        let port = <u16 as Decode<C>>::decode(decoder)?;
        Ok(SocketAddrV4::new(ip, port))
    }
}

impl Encode for SocketAddrV6 {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.ip().encode(encoder)?;
        self.port().encode(encoder)?;
        self.flowinfo().encode(encoder)?;
        self.scope_id().encode(encoder)
    }
}

impl<C> Decode<C> for SocketAddrV6 {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let ip = <Ipv6Addr as Decode<C>>::decode(decoder)?;
        let port = <u16 as Decode<C>>::decode(decoder)?;
        let flowinfo = <u32 as Decode<C>>::decode(decoder)?;
        let scope_id = <u32 as Decode<C>>::decode(decoder)?;
        Ok(SocketAddrV6::new(ip, port, flowinfo, scope_id))
    }
}

borrow_decode_as_decode!(
    SystemTime,
    Ipv4Addr,
    Ipv6Addr,
    IpAddr,
    SocketAddrV4,
    SocketAddrV6,
    SocketAddr
);

/// Writes an OS string: its raw bytes on Unix, where any bytes round-trip;
/// elsewhere its bytes are not portable, so it is written as UTF-8 and only
/// a Unicode one can be written.
fn encode_os_str<E: Encoder>(
    encoder: &mut E,
    text: &OsStr,
    type_name: &'static str,
) -> Result<(), EncodeError> {
    #[cfg(unix)]
    {
        use std::os::unix::ffi::OsStrExt;
        let _ = type_name;
        text.as_bytes().encode(encoder)
    }
    #[cfg(not(unix))]
    {
        text.to_str()
            .ok_or(EncodeError::NotUnicode { type_name })?
            .encode(encoder)
    }
}

/// Reads an OS string: any bytes on Unix, UTF-8 elsewhere.
fn decode_os_string<D: Decoder + ?Sized>(decoder: &mut D) -> Result<OsString, DecodeError> {
    let len = read_len_of(decoder, "OsString")?;
    let bytes = decoder
        .read_vec(len)
        .map_err(|error| noted(decoder, error, "OsString"))?;
    #[cfg(unix)]
    {
        use std::os::unix::ffi::OsStringExt;
        Ok(OsString::from_vec(bytes))
    }
    #[cfg(not(unix))]
    {
        std::string::String::from_utf8(bytes)
            .map(OsString::from)
            .map_err(|error| error_at(decoder, len, DecodeError::Utf8(error.utf8_error())))
    }
}

/// Takes an OS string from the input without copying it: any bytes on
/// Unix, UTF-8 elsewhere.
fn borrow_os_str<'de, D: BorrowDecoder<'de> + ?Sized>(
    decoder: &mut D,
) -> Result<&'de OsStr, DecodeError> {
    let len = read_len_of(decoder, "&OsStr")?;
    let bytes = decoder
        .take_borrowed(len)
        .map_err(|error| noted(decoder, error, "&OsStr"))?;
    #[cfg(unix)]
    {
        use std::os::unix::ffi::OsStrExt;
        Ok(OsStr::from_bytes(bytes))
    }
    #[cfg(not(unix))]
    {
        core::str::from_utf8(bytes)
            .map(OsStr::new)
            .map_err(|error| error_at(decoder, len, DecodeError::Utf8(error)))
    }
}

impl Encode for OsStr {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_os_str(encoder, self, "OsStr")
    }
}

impl Encode for OsString {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_os_str(encoder, self, "OsString")
    }
}

impl Encode for Path {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_os_str(encoder, self.as_os_str(), "Path")
    }
}

impl Encode for PathBuf {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_os_str(encoder, self.as_os_str(), "PathBuf")
    }
}

impl<C> Decode<C> for OsString {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_os_string(decoder)
    }
}

impl<C> Decode<C> for PathBuf {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_os_string(decoder).map(PathBuf::from)
    }
}

borrow_decode_as_decode!(OsString, PathBuf);

impl<'de, C> BorrowDecode<'de, C> for &'de OsStr {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        borrow_os_str(decoder)
    }
}

impl<'de, C> BorrowDecode<'de, C> for &'de Path {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        borrow_os_str(decoder).map(Path::new)
    }
}

impl Encode for CStr {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.to_bytes().encode(encoder)
    }
}

impl Encode for CString {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_c_str().encode(encoder)
    }
}

impl<C> Decode<C> for CString {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let len = read_len_of(decoder, "CString")?;
        let bytes = decoder
            .read_vec(len)
            .map_err(|error| noted(decoder, error, "CString"))?;
        CString::new(bytes).map_err(|error| {
            let position = error.nul_position();
            error_at(
                decoder,
                len - position,
                DecodeError::InteriorNul { position },
            )
        })
    }
}

borrow_decode_as_decode!(CString);

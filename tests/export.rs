//! Every successful derive writes what it generated to
//! `target/generated/kestrum/<Type>_<Trait>.rs` for inspection. The derives
//! below ran when this test was compiled; the test reads what they left.

use kestrum::{BorrowDecode, Decode, Encode};

#[derive(Encode, Decode)]
#[allow(dead_code)]
struct ExportedPoint<T> {
    x: T,
    y: u8,
}

#[derive(BorrowDecode)]
#[kestrum(crate = "kestrum")]
#[allow(dead_code)]
enum ExportedToken<'a> {
    Word(&'a str),
}

fn exported(file: &str) -> String {
    let path = std::path::Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("target/generated/kestrum")
        .join(file);
    std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {}", path.display(), e))
}

#[test]
fn each_derive_exports_its_impls() {
    let cases = [
        (
            "ExportedPoint_Encode.rs",
            "impl < T > :: kestrum :: Encode for ExportedPoint < T > where T : :: kestrum :: Encode { \
             fn encode < __E : :: kestrum :: enc :: Encoder > ( & self , encoder : & mut __E ) \
             -> core :: result :: Result < () , :: kestrum :: error :: EncodeError > { \
             :: kestrum :: Encode :: encode ( & self . x , encoder ) ?; \
             :: kestrum :: Encode :: encode ( & self . y , encoder ) ?; \
             core :: result :: Result :: Ok ( () ) } }",
        ),
        (
            "ExportedPoint_Decode.rs",
            "impl < T , __Context > :: kestrum :: Decode < __Context > for ExportedPoint < T > \
             where T : :: kestrum :: Decode < __Context > { \
             fn decode < __D : :: kestrum :: de :: Decoder < Context = __Context > > ( decoder : & mut __D ) \
             -> core :: result :: Result < Self , :: kestrum :: error :: DecodeError > { \
             core :: result :: Result :: Ok ( Self { \
             x : :: kestrum :: Decode :: decode ( decoder ) ?, \
             y : :: kestrum :: Decode :: decode ( decoder ) ?, } ) } } \
             impl < '__de , T , __Context > :: kestrum :: BorrowDecode < '__de , __Context > for ExportedPoint < T > \
             where T : :: kestrum :: de :: BorrowDecode < '__de , __Context > { \
             fn borrow_decode < __D : :: kestrum :: de :: BorrowDecoder < '__de , Context = __Context > > ( decoder : & mut __D ) \
             -> core :: result :: Result < Self , :: kestrum :: error :: DecodeError > { \
             core :: result :: Result :: Ok ( Self { \
             x : :: kestrum :: BorrowDecode ::< '_ , __Context >:: borrow_decode ( decoder ) ?, \
             y : :: kestrum :: BorrowDecode ::< '_ , __Context >:: borrow_decode ( decoder ) ?, } ) } }",
        ),
        (
            "ExportedToken_BorrowDecode.rs",
            "impl < '__de , 'a , __Context > kestrum :: BorrowDecode < '__de , __Context > for ExportedToken < 'a > \
             where '__de : 'a { \
             fn borrow_decode < __D : kestrum :: de :: BorrowDecoder < '__de , Context = __Context > > ( decoder : & mut __D ) \
             -> core :: result :: Result < Self , kestrum :: error :: DecodeError > { \
             let variant_index = < u32 as kestrum :: Decode ::< __D :: Context >>:: decode ( decoder ) ?; \
             match variant_index { 0u32 => core :: result :: Result :: Ok ( Self :: Word { \
             0 : kestrum :: BorrowDecode ::< __D :: Context >:: borrow_decode ( decoder ) ?, } ) , \
             variant => core :: result :: Result :: Err ( kestrum :: error :: DecodeError :: UnexpectedVariant { \
             found : variant , type_name : \"ExportedToken\" , \
             allowed : & kestrum :: error :: AllowedEnumVariants :: Range { min : 0 , max : 0 } } ) } } }",
        ),
    ];
    for (file, expected) in cases {
        assert_eq!(exported(file), expected, "{}", file);
    }
}

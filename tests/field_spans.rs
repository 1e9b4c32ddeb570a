//! A type-check error about a field as tools read it: `cargo check
//! --message-format=json` on a small crate whose field lacks the traits.
//! The primary span of each error must be the field's type, not the derive.

use std::path::Path;
use std::process::Command;

const LIB: &str = "\
pub struct NotEncodable;

#[derive(kestrum::Encode, kestrum::Decode)]
pub struct Holder {
    pub id: u8,
    pub thing: NotEncodable,
}
";

/// Line and column (1-based, as the compiler counts them) of `needle` in `LIB`.
fn position_in_lib(needle: &str) -> (u64, u64) {
    let (line, text) = LIB
        .lines()
        .enumerate()
        .find(|(_, text)| text.contains(needle))
        .expect("needle in the fixture");
    let column = text.find(needle).unwrap() + 1;
    (line as u64 + 1, column as u64)
}

#[test]
fn primary_span_of_a_missing_trait_is_the_field_type() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let fixture = Path::new(env!("CARGO_TARGET_TMPDIR")).join("field_spans");
    std::fs::create_dir_all(fixture.join("src")).unwrap();
    let manifest = format!(
        "[package]\nname = \"field_spans\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\
         publish = false\n\n[dependencies]\nkestrum = {{ path = {:?} }}\n\n[workspace]\n",
        root.join("kestrum")
    );
    std::fs::write(fixture.join("Cargo.toml"), manifest).unwrap();
    std::fs::write(fixture.join("src/lib.rs"), LIB).unwrap();
    // The workspace's own resolution, where there is one, so that no other
    // versions are fetched.
    if let Ok(lock) = std::fs::read(root.join("Cargo.lock")) {
        std::fs::write(fixture.join("Cargo.lock"), lock).unwrap();
    }

    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".to_string());
    let output = Command::new(cargo)
        .args(["check", "--quiet", "--jobs", "2", "--message-format=json"])
        .current_dir(&fixture)
        .env("CARGO_TARGET_DIR", fixture.join("target"))
        .output()
        .unwrap();
    assert!(!output.status.success(), "the fixture must not type-check");

    let field_type = position_in_lib("NotEncodable,");
    let mut missing_traits = 0;
    for line in String::from_utf8(output.stdout).unwrap().lines() {
        let message: serde_json::Value = serde_json::from_str(line).unwrap();
        if message["reason"] != "compiler-message" {
            continue;
        }
        let diagnostic = &message["message"];
        if diagnostic["spans"].as_array().map_or(true, Vec::is_empty) {
            continue; // the closing summary: "aborting due to ...", "For more information ..."
        }
        assert_eq!(
            diagnostic["code"]["code"], "E0277",
            "unexpected diagnostic: {}",
            diagnostic["rendered"]
        );
        missing_traits += 1;
        let primary: Vec<_> = diagnostic["spans"]
            .as_array()
            .unwrap()
            .iter()
            .filter(|span| span["is_primary"] == true)
            .map(|span| {
                (
                    span["file_name"].as_str().unwrap().to_string(),
                    span["line_start"].as_u64().unwrap(),
                    span["column_start"].as_u64().unwrap(),
                )
            })
            .collect();
        assert_eq!(
            primary,
            [("src/lib.rs".to_string(), field_type.0, field_type.1)],
            "{}",
            diagnostic["rendered"]
        );
    }
    // Encode, Decode and BorrowDecode.
    assert_eq!(
        missing_traits,
        3,
        "{}",
        String::from_utf8_lossy(&output.stderr)
    );
}

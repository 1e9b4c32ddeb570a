//! The crate page's format table is the one place the layout is described:
//! every type the runtime implements the traits for has a row there. The
//! types are read from the sources (the `impl` lines and the invocations of
//! the macros that write impls), the rows from the table.

use std::collections::BTreeSet;

/// The macros of the runtime that implement the traits for the types named
/// first in each item of their arguments.
const IMPL_MACROS: &[&str] = &[
    "fixed_width",
    "integer",
    "integer_128",
    "pointer_sized",
    "pointer",
    "range",
    "non_zero",
    "transparent",
    "atomic",
    "v4_or_v6",
    "decode_as_wrapped",
    "borrow_decode_as_decode",
];

const SOURCES: &[(&str, &str)] = &[
    ("impls/mod.rs", include_str!("../src/impls/mod.rs")),
    (
        "impls/core_types.rs",
        include_str!("../src/impls/core_types.rs"),
    ),
    (
        "impls/alloc_types.rs",
        include_str!("../src/impls/alloc_types.rs"),
    ),
    (
        "impls/collections.rs",
        include_str!("../src/impls/collections.rs"),
    ),
    (
        "impls/std_types.rs",
        include_str!("../src/impls/std_types.rs"),
    ),
    ("framed.rs", include_str!("../src/framed.rs")),
    ("serde.rs", include_str!("../src/serde.rs")),
];

/// The name a type is listed under: its path's last segment without
/// generics or lifetimes (`Box<T>` is `Box`, `&'de str` is `&str`), slices
/// and arrays as written, and every tuple as `tuples`.
fn listed_name(written: &str) -> Option<String> {
    let mut text = written.trim().to_string();
    for lifetime in ["'de ", "'a ", "'_ "] {
        text = text.replace(lifetime, "");
    }
    if text.starts_with('(') && text.len() > 2 {
        return Some("tuples".to_string());
    }
    if text.starts_with('$') || text.is_empty() {
        return None;
    }
    if text.starts_with('[') || text == "()" {
        return Some(text);
    }
    let reference = text.starts_with('&');
    let path = text.trim_start_matches('&');
    let name = path.split('<').next()?.rsplit("::").next()?.trim();
    if name.starts_with('$') {
        return None;
    }
    Some(format!("{}{}", if reference { "&" } else { "" }, name))
}

/// The types of the `impl ... Encode/Decode/BorrowDecode for TYPE` lines.
fn impl_lines(source: &str) -> Vec<String> {
    let traits = ["Encode for ", "Decode<C> for ", "BorrowDecode<'de, C> for "];
    source
        .lines()
        .filter(|line| line.trim_start().starts_with("impl"))
        .filter_map(|line| {
            let at = traits
                .iter()
                .find_map(|name| line.find(name).map(|at| at + name.len()))?;
            let rest = &line[at..];
            let end = rest
                .find(" {")
                .or_else(|| rest.find(" where"))
                .unwrap_or(rest.len());
            listed_name(&rest[..end])
        })
        .collect()
}

/// The types that the invocations of [`IMPL_MACROS`] in `source` name.
fn macro_invocations(source: &str) -> Vec<String> {
    let mut names = Vec::new();
    for line_start in source.match_indices('\n').map(|(at, _)| at + 1) {
        let line = &source[line_start..];
        let open = match line.find("!(") {
            Some(open) => open,
            None => continue,
        };
        let macro_name = &line[..open];
        if !IMPL_MACROS.contains(&macro_name) {
            continue;
        }
        let args = &line[open + 2..line.find(");").unwrap_or(line.len())];
        // `atomic!("8": A => a, ...)` names its width first.
        let args = match args.strip_prefix('"') {
            Some(rest) => &rest[rest.find(':').map_or(0, |at| at + 1)..],
            None => args,
        };
        // `range!(Range: |range| ...; |start, end| ...)` names one type.
        let items: Vec<&str> = if macro_name == "range" {
            vec![args]
        } else if args.contains(';') {
            args.split(';').collect()
        } else {
            args.split(',').collect()
        };
        for item in items {
            let first = item.split("=>").next().unwrap_or("");
            let first = first.split(':').next().unwrap_or("");
            names.extend(listed_name(first));
        }
    }
    names
}

/// The names in the first column of the crate page's format table.
fn table_rows() -> BTreeSet<String> {
    let page = include_str!("../README.md");
    let start = page
        .find("| value | standard | compact |")
        .expect("the format table");
    let table = page[start..].split("\n\n").next().unwrap();
    let mut names = BTreeSet::new();
    for row in table.lines().skip(2) {
        let first = row.split('|').nth(1).unwrap_or("");
        if first.contains("tuples") {
            names.insert("tuples".to_string());
        }
        for (index, piece) in first.split('`').enumerate() {
            if index % 2 == 1 {
                names.extend(listed_name(piece));
            }
        }
    }
    names
}

#[test]
fn every_type_with_an_impl_has_a_row_in_the_format_table() {
    let rows = table_rows();
    let mut missing = BTreeSet::new();
    let mut found = 0;
    for (file, source) in SOURCES {
        for name in impl_lines(source)
            .into_iter()
            .chain(macro_invocations(source))
        {
            found += 1;
            if !rows.contains(&name) && !rows.contains(name.trim_start_matches('&')) {
                missing.insert(format!("{} ({})", name, file));
            }
        }
    }
    // The scan itself must see the impls: the integers, the pointers, the
    // ranges and the maps at least.
    assert!(found > 60, "only {} impls found", found);
    assert!(
        missing.is_empty(),
        "no row in the format table for: {:?}",
        missing
    );
}

#[test]
fn the_scan_reads_impl_lines_and_macro_invocations() {
    let source = "impl<'de, C> BorrowDecode<'de, C> for &'de str {\n\
                  impl<K: Encode, V> Encode for HashMap<K, V, S> {\n\
                  non_zero!(\n    NonZeroU8 => u8,\n    NonZeroI8 => i8,\n);\n\
                  atomic!(\"8\": AtomicBool => bool, AtomicU8 => u8);\n\
                  range!(RangeFrom: |range| range.start; |start| start..);\n";
    assert_eq!(impl_lines(source), ["&str", "HashMap"]);
    assert_eq!(
        macro_invocations(source),
        [
            "NonZeroU8",
            "NonZeroI8",
            "AtomicBool",
            "AtomicU8",
            "RangeFrom"
        ]
    );
}

#!/usr/bin/env python3
"""Generates the crates that bench/compile_time.sh measures.

  gen_crate.py DIR REPO [--structs N] [--enums N] [--against TREE]

writes under DIR:
  probe_derive/     a proc-macro crate of reference derives: `Nothing` returns
                    an empty stream, `Walk` visits every input token first,
                    `FloorEncode` and `FloorDecode` hand the compiler the text
                    this crate's `Encode` and `Decode` exported for the type
                    (check_kestrum/target/generated/kestrum) with one
                    `TokenStream::from_str` each: what the output alone costs
  check_<mode>/     one crate per mode, each the same types with another
                    derive line: none, nothing, walk, builtin, kestrum, floor,
                    serde (floor reads the files that kestrum's build wrote)
  clean_<plug-in>/  an empty library that only depends on a plug-in, for the
                    clean builds: bare (probe_derive), kestrum_derive,
                    serde_derive

The types: N structs of 10 fields of mixed types and N enums of 8 variants
(unit, tuple and struct variants), the same for every mode.
"""

import argparse
import os

# Derive attribute and dependencies of each `cargo check` mode.
CHECK_MODES = {
    "none": ("", ""),
    "nothing": ("#[derive(probe_derive::Nothing)]", 'probe_derive = { path = "../probe_derive" }'),
    "walk": ("#[derive(probe_derive::Walk)]", 'probe_derive = { path = "../probe_derive" }'),
    "builtin": ("#[derive(Debug, Clone, PartialEq)]", ""),
    "kestrum": (
        "#[derive(kestrum::Encode, kestrum::Decode)]",
        'kestrum = { path = "{repo}/kestrum", default-features = false, features = ["derive", "std"] }',
    ),
    "floor": (
        "#[derive(probe_derive::FloorEncode, probe_derive::FloorDecode)]",
        'probe_derive = { path = "../probe_derive" }\n'
        'kestrum = { path = "{repo}/kestrum", default-features = false, features = ["std"] }',
    ),
    "serde": (
        "#[derive(serde::Serialize, serde::Deserialize)]",
        'serde = { version = "1", features = ["derive"] }',
    ),
}

# The plug-ins of the clean builds, as dependencies of an empty library.
CLEAN_PLUGINS = {
    "bare": 'probe_derive = { path = "../probe_derive" }',
    "kestrum_derive": 'kestrum_derive = { path = "{repo}" }',
    "serde_derive": 'serde_derive = "1"',
    "rkyv_derive": 'rkyv_derive = "0.7"',
}

STRUCT_FIELDS = [
    ("id", "u64"),
    ("count", "u32"),
    ("offset", "i64"),
    ("enabled", "bool"),
    ("name", "String"),
    ("payload", "Vec<u8>"),
    ("limit", "Option<u32>"),
    ("range", "(u16, u16)"),
    ("tag", "[u8; 4]"),
    ("labels", "Vec<String>"),
]

ENUM_VARIANTS = [
    "Empty",
    "Flag(bool)",
    "Number(u64)",
    "Text(String)",
    "Pair(u32, i32)",
    "Point { x: f32, y: f32 }",
    "Named { id: u32, name: String }",
    "List(Vec<u16>)",
]

PROBE_DERIVE = """\
//! Reference derives that bound what any derive costs the compiler: one that
//! does nothing, one that only walks its input, and the floor of this crate's
//! output: the text that `kestrum`'s derives exported for the type, handed
//! over with one `TokenStream::from_str`.
use proc_macro::{TokenStream, TokenTree};

#[proc_macro_derive(Nothing)]
pub fn nothing(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro_derive(Walk)]
pub fn walk(input: TokenStream) -> TokenStream {
    let mut seen = 0usize;
    let mut open = vec![input];
    while let Some(stream) = open.pop() {
        for tree in stream {
            seen += 1;
            if let TokenTree::Group(group) = tree {
                open.push(group.stream());
            }
        }
    }
    std::hint::black_box(seen);
    TokenStream::new()
}

/// Where the export of check_kestrum's build lies.
const EXPORT_DIR: &str = EXPORT_DIR_VALUE;

#[proc_macro_derive(FloorEncode)]
pub fn floor_encode(input: TokenStream) -> TokenStream {
    exported(input, "Encode")
}

#[proc_macro_derive(FloorDecode)]
pub fn floor_decode(input: TokenStream) -> TokenStream {
    exported(input, "Decode")
}

/// The exported `<Type>_<derive>.rs` of the type, as tokens.
fn exported(input: TokenStream, derive: &str) -> TokenStream {
    let path = format!("{}/{}_{}.rs", EXPORT_DIR, type_name(input), derive);
    let text = std::fs::read_to_string(&path)
        .unwrap_or_else(|e| panic!("{}: {} (build check_kestrum first)", path, e));
    text.parse().expect("the exported text lexes")
}

/// The identifier after `struct` or `enum` at the top level.
fn type_name(input: TokenStream) -> String {
    let mut after_keyword = false;
    for tree in input {
        if let TokenTree::Ident(ident) = tree {
            let text = ident.to_string();
            if after_keyword {
                return text;
            }
            after_keyword = text == "struct" || text == "enum";
        }
    }
    panic!("no struct or enum")
}
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Unchanged files keep their time stamps, so cargo keeps its builds.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def rust_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def manifest(name, dependencies, proc_macro=False):
    text = f'[package]\nname = "{name}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
    if proc_macro:
        text += "[lib]\nproc-macro = true\n\n"
    text += "[dependencies]\n" + (dependencies + "\n" if dependencies else "")
    # Its own workspace: the crate may lie inside the repository's.
    return text + "\n[workspace]\n"


def types_source(derive, structs, enums):
    out = ["#![allow(dead_code)]\n"]
    for i in range(structs):
        fields = "".join(f"    pub {name}: {ty},\n" for name, ty in STRUCT_FIELDS)
        out.append(f"{derive}\npub struct Record{i} {{\n{fields}}}\n")
    for i in range(enums):
        variants = "".join(f"    {v},\n" for v in ENUM_VARIANTS)
        out.append(f"{derive}\npub enum Event{i} {{\n{variants}}}\n")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("repo")
    parser.add_argument("--structs", type=int, default=2000)
    parser.add_argument("--enums", type=int, default=500)
    parser.add_argument("--against", help="another tree of this repository")
    args = parser.parse_args()
    root = os.path.abspath(args.dir)
    repo = os.path.abspath(args.repo)

    write(os.path.join(root, "probe_derive/Cargo.toml"), manifest("probe_derive", "", True))
    export_dir = os.path.join(root, "check_kestrum/target/generated/kestrum")
    write(os.path.join(root, "probe_derive/src/lib.rs"),
          PROBE_DERIVE.replace("EXPORT_DIR_VALUE", rust_string(export_dir)))
    for mode, (derive, dependency) in CHECK_MODES.items():
        crate = os.path.join(root, f"check_{mode}")
        write(os.path.join(crate, "Cargo.toml"),
              manifest(f"check_{mode}", dependency.replace("{repo}", repo)))
        write(os.path.join(crate, "src/lib.rs"), types_source(derive, args.structs, args.enums))
    plugins = dict(CLEAN_PLUGINS)
    if args.against:
        plugins["kestrum_derive_against"] = (
            f'kestrum_derive = {{ path = {rust_string(os.path.abspath(args.against))} }}')
    for plugin, dependency in plugins.items():
        crate = os.path.join(root, f"clean_{plugin}")
        write(os.path.join(crate, "Cargo.toml"),
              manifest(f"clean_{plugin}", dependency.replace("{repo}", repo)))
        write(os.path.join(crate, "src/lib.rs"), "")


if __name__ == "__main__":
    main()

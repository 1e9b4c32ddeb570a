//! The boundary between the compiler's tokens and the C++ core.
//!
//! One call into the core per derive: the input stream is flattened once into
//! a byte buffer, the core answers with one buffer, and the output stream is
//! rebuilt from it once. The layout of both buffers, and every constant in it
//! (tags, delimiter and spacing bytes, the location-only bit of a span id, the
//! status values), is `bridge/wire.def`; the C++ side expands that file and the
//! tests below compare each of its rows with the constants here.
//!
//! An output identifier or literal whose span id names an input token of the
//! same text is that token itself, so `$crate`, hygiene and raw identifiers
//! survive; other tokens take the span the id names. A location-only id
//! ([`LOCATION_ONLY`]) gives the new token the call-site span located at the
//! input tree it names, so that an error about the code written for a field
//! points at the field while names resolve as at the call site.
//!
//! The output carries the runs of tokens that the core made itself at the
//! call site as text, which `TokenStream::from_str` turns into tokens in one
//! call into the compiler instead of one call per token. Code located
//! elsewhere travels token by token: lexed text bears the call site, and
//! giving each of its trees another span costs more than building them.
//!
//! All of the crate's `unsafe`, the one foreign call and the reading of the
//! buffer it returns, is in the module `ffi` below, the one module that the
//! crate's `#![deny(unsafe_code)]` lets use it.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Which derive the core runs; the values of `KestrumDeriveKind`, which are
/// the positions of the derives in `kestrum_derive/derives.def`.
#[derive(Clone, Copy)]
pub enum Derive {
    Encode = 0,
    Decode = 1,
    BorrowDecode = 2,
}

// The constants of `bridge/wire.def`, each under the name of its row.
const TAG_GROUP: u8 = 0;
const TAG_IDENT: u8 = 1;
const TAG_PUNCT: u8 = 2;
const TAG_LITERAL: u8 = 3;
const TAG_TEXT: u8 = 4;

/// Set in an output span id that gives a location only (see above); input
/// ids stay below it.
const LOCATION_ONLY: u32 = 1 << 31;

const STATUS_OK: u32 = 0;
const STATUS_ABORT: u32 = 1;

/// The byte of a delimiter, and back.
fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn delimiter_of(code: u8) -> Option<Delimiter> {
    match code {
        0 => Some(Delimiter::Parenthesis),
        1 => Some(Delimiter::Brace),
        2 => Some(Delimiter::Bracket),
        3 => Some(Delimiter::None),
        _ => None,
    }
}

/// The byte of a spacing, and back.
fn spacing_code(spacing: Spacing) -> u8 {
    match spacing {
        Spacing::Joint => 0,
        Spacing::Alone => 1,
    }
}

fn spacing_of(code: u8) -> Option<Spacing> {
    match code {
        0 => Some(Spacing::Joint),
        1 => Some(Spacing::Alone),
        _ => None,
    }
}

/// The one foreign call and the buffer it returns: all of the crate's
/// `unsafe`, behind a safe function.
#[allow(unsafe_code)]
mod ffi {
    /// `KestrumBuffer` of `bridge/abi.h`: bytes owned by the core, with the
    /// function that gives them back.
    #[repr(C)]
    struct KestrumBuffer {
        data: *mut u8,
        len: usize,
        free: Option<unsafe extern "C" fn(data: *mut u8, len: usize)>,
    }

    extern "C" {
        fn kestrum_derive_expand(
            kind: u32,
            input: *const u8,
            input_len: usize,
            output: *mut KestrumBuffer,
        ) -> u32;
    }

    /// The core's answer; hands the bytes back to the core when dropped, on
    /// the panic paths too.
    pub struct Answer(KestrumBuffer);

    impl Answer {
        pub fn bytes(&self) -> &[u8] {
            if self.0.data.is_null() || self.0.len == 0 {
                return &[];
            }
            // SAFETY: the core hands over `len` initialised bytes at `data`,
            // which stay valid until `free` is called in `drop`.
            unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
        }
    }

    impl Drop for Answer {
        fn drop(&mut self) {
            if let Some(free) = self.0.free {
                // SAFETY: called once, with the pointer and length the core
                // gave.
                unsafe { free(self.0.data, self.0.len) }
            }
        }
    }

    /// Runs the derive `kind` (a `KestrumDeriveKind`) of the core on the
    /// input buffer: its status and its answer.
    pub fn expand(kind: u32, input: &[u8]) -> (u32, Answer) {
        let mut output = KestrumBuffer {
            data: std::ptr::null_mut(),
            len: 0,
            free: None,
        };
        // SAFETY: `input` outlives the call; `output` is a valid place that
        // the core fills in before returning. The core catches every C++
        // exception.
        let status =
            unsafe { kestrum_derive_expand(kind, input.as_ptr(), input.len(), &mut output) };
        (status, Answer(output))
    }
}

/// Runs one derive of the C++ core on `input`.
///
/// An abort in the core (a broken invariant) becomes a panic with the core's
/// message, which the compiler reports as a panicked derive.
pub fn expand(derive: Derive, input: TokenStream) -> TokenStream {
    let (bytes, originals) = flatten(input);
    let (status, answer) = ffi::expand(derive as u32, &bytes);
    match status {
        STATUS_OK => rebuild(answer.bytes(), &originals, &bytes),
        STATUS_ABORT => {
            let message = String::from_utf8_lossy(answer.bytes()).into_owned();
            drop(answer);
            panic!("{}", message)
        }
        other => panic!("kestrum_derive: internal error: unknown status {}", other),
    }
}

/// Where a text is in the input buffer: its offset and length.
type TextAt = (usize, usize);

/// What the output may copy from an input tree: identifiers and literals
/// whole (with where their text is, to compare without printing them
/// again), the span of the rest.
enum Original {
    Ident(Ident, TextAt),
    Literal(Literal, TextAt),
    Span(Span),
}

impl Original {
    fn span(&self) -> Span {
        match self {
            Original::Ident(ident, _) => ident.span(),
            Original::Literal(literal, _) => literal.span(),
            Original::Span(span) => *span,
        }
    }
}

/// The buffer of `input`, and its trees in pre-order (span id k is
/// `originals[k - 1]`).
fn flatten(input: TokenStream) -> (Vec<u8>, Vec<Original>) {
    let mut out = Vec::new();
    let mut originals = Vec::new();
    // Open streams: the trees still to write and where their count goes.
    let mut open = vec![(input.into_iter(), reserve_count(&mut out), 0u32)];
    while let Some(top) = open.last_mut() {
        let tree = match top.0.next() {
            Some(tree) => tree,
            None => {
                let (_, at, count) = open.pop().expect("an open stream");
                out[at..at + 4].copy_from_slice(&count.to_le_bytes());
                continue;
            }
        };
        top.2 += 1;
        let span_id = to_u32(originals.len() + 1);
        if span_id >= LOCATION_ONLY {
            panic!("kestrum_derive: token stream too large");
        }
        match tree {
            TokenTree::Group(group) => {
                let at = put_group_head(&mut out, span_id, &group);
                originals.push(Original::Span(group.span()));
                open.push((group.stream().into_iter(), at, 0));
            }
            TokenTree::Ident(ident) => originals.push(put_ident(&mut out, span_id, ident)),
            TokenTree::Punct(punct) => originals.push(put_punct(&mut out, span_id, &punct)),
            TokenTree::Literal(literal) => originals.push(put_literal(&mut out, span_id, literal)),
        }
    }
    (out, originals)
}

/// A group's head; gives where its count goes, written once its trees are.
fn put_group_head(out: &mut Vec<u8>, span_id: u32, group: &Group) -> usize {
    put_head(out, TAG_GROUP, span_id);
    out.push(delimiter_code(group.delimiter()));
    reserve_count(out)
}

fn put_ident(out: &mut Vec<u8>, span_id: u32, ident: Ident) -> Original {
    put_head(out, TAG_IDENT, span_id);
    let at = put_text(out, &ident.to_string());
    Original::Ident(ident, at)
}

fn put_punct(out: &mut Vec<u8>, span_id: u32, punct: &Punct) -> Original {
    put_head(out, TAG_PUNCT, span_id);
    // The core refuses 0, which no punctuation is.
    out.push(u8::try_from(u32::from(punct.as_char())).unwrap_or(0));
    out.push(spacing_code(punct.spacing()));
    Original::Span(punct.span())
}

fn put_literal(out: &mut Vec<u8>, span_id: u32, literal: Literal) -> Original {
    put_head(out, TAG_LITERAL, span_id);
    let at = put_text(out, &literal.to_string());
    Original::Literal(literal, at)
}

fn to_u32(n: usize) -> u32 {
    u32::try_from(n).expect("kestrum_derive: token stream too large")
}

fn reserve_count(out: &mut Vec<u8>) -> usize {
    out.extend_from_slice(&[0; 4]);
    out.len() - 4
}

fn put_head(out: &mut Vec<u8>, tag: u8, span_id: u32) {
    out.push(tag);
    out.extend_from_slice(&span_id.to_le_bytes());
}

/// Writes `len:u32 text`; gives where the text is.
fn put_text(out: &mut Vec<u8>, text: &str) -> TextAt {
    out.extend_from_slice(&to_u32(text.len()).to_le_bytes());
    let at = out.len();
    out.extend_from_slice(text.as_bytes());
    (at, text.len())
}

/// Reads the core's answer. The core wrote it, so a malformed buffer is an
/// internal error: a panic, never undefined behaviour. cargo builds
/// proc-macro crates unoptimised, so the reads are slice patterns, which
/// compile to a length check and no call.
struct Reader<'a> {
    rest: &'a [u8],
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> u8 {
        let bytes = self.rest;
        match bytes {
            [byte, rest @ ..] => {
                self.rest = rest;
                *byte
            }
            [] => malformed("truncated buffer"),
        }
    }

    fn u32(&mut self) -> u32 {
        let bytes = self.rest;
        match bytes {
            [b0, b1, b2, b3, rest @ ..] => {
                self.rest = rest;
                *b0 as u32 | (*b1 as u32) << 8 | (*b2 as u32) << 16 | (*b3 as u32) << 24
            }
            _ => malformed("truncated buffer"),
        }
    }

    fn text(&mut self) -> &'a str {
        let len = self.u32() as usize;
        if len > self.rest.len() {
            malformed("truncated buffer");
        }
        let (text, rest) = self.rest.split_at(len);
        self.rest = rest;
        match std::str::from_utf8(text) {
            Ok(text) => text,
            Err(_) => malformed("text is not UTF-8"),
        }
    }

    fn at_end(&self) -> bool {
        self.rest.is_empty()
    }
}

fn malformed(what: &str) -> ! {
    panic!(
        "kestrum_derive: internal error: malformed output buffer: {}",
        what
    )
}

/// The spans that output span ids stand for. The call site and the last
/// location-only span are kept, since asking the compiler for a span is a
/// call into it and the code about one field repeats its id.
struct Spans<'a> {
    originals: &'a [Original],
    input: &'a [u8],
    call_site: Span,
    located_id: u32,
    located: Span,
}

impl<'a> Spans<'a> {
    fn new(originals: &'a [Original], input: &'a [u8]) -> Spans<'a> {
        let call_site = Span::call_site();
        Spans {
            originals,
            input,
            call_site,
            located_id: 0,
            located: call_site,
        }
    }

    /// The input tree an output span id lets a token be copied from, if any,
    /// and the span the id stands for.
    fn of(&mut self, span_id: u32) -> (Option<&'a Original>, Span) {
        if span_id == 0 {
            return (None, self.call_site);
        }
        if span_id == self.located_id {
            return (None, self.located);
        }
        let k = (span_id & !LOCATION_ONLY) as usize;
        if k == 0 || k > self.originals.len() {
            malformed("span id names no input token");
        }
        let original = &self.originals[k - 1];
        if span_id & LOCATION_ONLY == 0 {
            return (Some(original), original.span());
        }
        self.located_id = span_id;
        self.located = self.call_site.located_at(original.span());
        (None, self.located)
    }

    /// The text an input identifier or literal had in the input buffer.
    fn text_of(&self, at: usize, len: usize) -> &'a [u8] {
        &self.input[at..at + len]
    }
}

/// A stream being rebuilt: the root, or a group waiting for its trees.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    remaining: u32,
    trees: Vec<TokenTree>,
    /// What came before `trees`, when a text run came in between.
    pieces: Vec<TokenStream>,
}

impl Frame {
    fn new(delimiter: Delimiter, span: Span, remaining: u32) -> Frame {
        Frame {
            delimiter,
            span,
            remaining,
            trees: Vec::new(),
            pieces: Vec::new(),
        }
    }

    fn push_text(&mut self, stream: TokenStream) {
        self.close_trees();
        self.pieces.push(stream);
    }

    /// Moves the trees gathered since the last text run into `pieces`.
    fn close_trees(&mut self) {
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.pieces.push(trees.into_iter().collect());
        }
    }

    fn into_group(self) -> Group {
        let (delimiter, span) = (self.delimiter, self.span);
        let mut group = Group::new(delimiter, self.into_stream());
        group.set_span(span);
        group
    }

    fn into_stream(mut self) -> TokenStream {
        if self.pieces.is_empty() {
            return self.trees.into_iter().collect();
        }
        self.close_trees();
        if self.pieces.len() == 1 {
            return self.pieces.pop().expect("one piece");
        }
        self.pieces.into_iter().collect()
    }
}

/// The output stream of `bytes`, tokens copied from the input rebuilt from
/// `originals` (whose texts are in `input`).
fn rebuild(bytes: &[u8], originals: &[Original], input: &[u8]) -> TokenStream {
    let mut reader = Reader { rest: bytes };
    let mut spans = Spans::new(originals, input);
    let root_count = reader.u32();
    let mut open = vec![Frame::new(Delimiter::None, spans.call_site, root_count)];
    loop {
        let top = open.last_mut().expect("the root stays open");
        if top.remaining > 0 {
            top.remaining -= 1;
            read_entry(&mut reader, &mut spans, &mut open);
            continue;
        }
        let done = open.pop().expect("an open frame");
        match open.last_mut() {
            Some(parent) => parent.trees.push(TokenTree::Group(done.into_group())),
            None => {
                if !reader.at_end() {
                    malformed("trailing bytes");
                }
                return done.into_stream();
            }
        }
    }
}

/// Reads one entry into the innermost open frame; a group opens a new one.
fn read_entry(reader: &mut Reader, spans: &mut Spans, open: &mut Vec<Frame>) {
    let tag = reader.u8();
    let span_id = reader.u32();
    let (original, span) = spans.of(span_id);
    if tag == TAG_GROUP {
        let delimiter = match delimiter_of(reader.u8()) {
            Some(delimiter) => delimiter,
            None => malformed("unknown delimiter"),
        };
        let remaining = reader.u32();
        open.push(Frame::new(delimiter, span, remaining));
        return;
    }
    let top = open.last_mut().expect("an open frame");
    let tree = match tag {
        TAG_TEXT => return read_text_run(reader, span_id, top),
        TAG_IDENT => TokenTree::Ident(rebuild_ident(reader.text(), original, spans, span)),
        TAG_PUNCT => TokenTree::Punct(read_punct(reader, span)),
        TAG_LITERAL => TokenTree::Literal(rebuild_literal(reader.text(), original, spans, span)),
        _ => malformed("unknown tag"),
    };
    top.trees.push(tree);
}

/// A run of trees the core made at the call site, sent as text and lexed at
/// once into `top`; lexed text bears the call site already.
fn read_text_run(reader: &mut Reader, span_id: u32, top: &mut Frame) {
    if span_id != 0 {
        malformed("text with a span other than the call site");
    }
    let text = reader.text();
    match text.parse() {
        Ok(stream) => top.push_text(stream),
        Err(_) => panic!(
            "kestrum_derive: internal error: the core produced text that does not lex: `{}`",
            text
        ),
    }
}

fn read_punct(reader: &mut Reader, span: Span) -> Punct {
    let ch = char::from(reader.u8());
    let spacing = match spacing_of(reader.u8()) {
        Some(spacing) => spacing,
        None => malformed("unknown spacing"),
    };
    let mut punct = Punct::new(ch, spacing);
    punct.set_span(span);
    punct
}

fn rebuild_ident(text: &str, original: Option<&Original>, spans: &Spans, span: Span) -> Ident {
    if let Some(Original::Ident(ident, at)) = original {
        if spans.text_of(at.0, at.1) == text.as_bytes() {
            return ident.clone();
        }
    }
    match text.strip_prefix("r#") {
        Some(name) => Ident::new_raw(name, span),
        None => Ident::new(text, span),
    }
}

fn rebuild_literal(text: &str, original: Option<&Original>, spans: &Spans, span: Span) -> Literal {
    if let Some(Original::Literal(literal, at)) = original {
        if spans.text_of(at.0, at.1) == text.as_bytes() {
            return literal.clone();
        }
    }
    let mut literal: Literal = match text.parse() {
        Ok(literal) => literal,
        Err(_) => panic!(
            "kestrum_derive: internal error: the core produced an invalid literal `{}`",
            text
        ),
    };
    literal.set_span(span);
    literal
}

#[cfg(test)]
mod tests {
    use super::{
        delimiter_code, delimiter_of, spacing_code, spacing_of, Derive, Reader, LOCATION_ONLY,
        STATUS_ABORT, STATUS_OK, TAG_GROUP, TAG_IDENT, TAG_LITERAL, TAG_PUNCT, TAG_TEXT,
    };
    use proc_macro::{Delimiter, Spacing};

    const DERIVES: [Derive; 3] = [Derive::Encode, Derive::Decode, Derive::BorrowDecode];

    // Exhaustive, so that a new variant cannot go without its name.
    fn name(derive: Derive) -> &'static str {
        match derive {
            Derive::Encode => "Encode",
            Derive::Decode => "Decode",
            Derive::BorrowDecode => "BorrowDecode",
        }
    }

    /// The C++ core's one list of the derives gives their values across the
    /// ABI: each derive's value is its position there.
    #[test]
    fn derive_values_are_the_positions_in_the_core_list() {
        let list = include_str!("../kestrum_derive/derives.def");
        let listed: Vec<&str> = list
            .lines()
            .filter_map(|line| line.strip_prefix("KESTRUM_DERIVE("))
            .map(|rest| rest.split(',').next().unwrap_or("").trim())
            .collect();
        let ours: Vec<&str> = DERIVES.iter().map(|&derive| name(derive)).collect();
        assert_eq!(listed, ours);
        for (position, &derive) in DERIVES.iter().enumerate() {
            assert_eq!(derive as usize, position, "{}", name(derive));
        }
    }

    /// The rows of `bridge/wire.def`, which the C++ side expands: kind
    /// (`TAG`, `DELIMITER`, ...), name and value, sorted.
    fn wire_def_rows() -> Vec<(String, String, u32)> {
        let mut rows: Vec<(String, String, u32)> = include_str!("wire.def")
            .lines()
            .filter_map(|line| line.strip_prefix("KESTRUM_WIRE_"))
            .map(|row| {
                let (kind, rest) = row.split_once('(').expect("a row's arguments");
                let args = rest.trim_end().strip_suffix(')').expect("a row's `)`");
                let (name, value) = args.rsplit_once(',').unwrap_or(("", args));
                let value = value.trim().parse().expect("a row's value");
                (kind.to_owned(), name.trim().to_owned(), value)
            })
            .collect();
        rows.sort();
        rows
    }

    /// Both sides of the boundary take every byte of the layout from
    /// wire.def: each constant here is a row there, and each row has its
    /// constant, with the same value.
    #[test]
    fn wire_constants_are_the_rows_of_wire_def() {
        let mut ours = Vec::new();
        let tags = [
            ("Group", TAG_GROUP),
            ("Ident", TAG_IDENT),
            ("Punct", TAG_PUNCT),
            ("Literal", TAG_LITERAL),
            ("Text", TAG_TEXT),
        ];
        for (name, tag) in tags {
            ours.push(("TAG".to_owned(), name.to_owned(), u32::from(tag)));
        }
        let delimiters = [
            Delimiter::Parenthesis,
            Delimiter::Brace,
            Delimiter::Bracket,
            Delimiter::None,
        ];
        for delimiter in delimiters {
            let code = delimiter_code(delimiter);
            assert_eq!(delimiter_of(code), Some(delimiter));
            ours.push((
                "DELIMITER".to_owned(),
                format!("{:?}", delimiter),
                code.into(),
            ));
        }
        for spacing in [Spacing::Joint, Spacing::Alone] {
            let code = spacing_code(spacing);
            assert_eq!(spacing_of(code), Some(spacing));
            ours.push(("SPACING".to_owned(), format!("{:?}", spacing), code.into()));
        }
        ours.push(("STATUS".to_owned(), "OK".to_owned(), STATUS_OK));
        ours.push(("STATUS".to_owned(), "ABORT".to_owned(), STATUS_ABORT));
        assert_eq!(LOCATION_ONLY.count_ones(), 1);
        let bit = LOCATION_ONLY.trailing_zeros();
        ours.push(("LOCATION_ONLY_BIT".to_owned(), String::new(), bit));
        ours.sort();
        assert_eq!(ours, wire_def_rows());

        // A byte without its row names nothing.
        let rows = wire_def_rows();
        let has_row = |kind: &str, code: u8| {
            rows.iter()
                .any(|(k, _, value)| k == kind && *value == u32::from(code))
        };
        for code in 0..=u8::MAX {
            assert_eq!(delimiter_of(code).is_some(), has_row("DELIMITER", code));
            assert_eq!(spacing_of(code).is_some(), has_row("SPACING", code));
        }
    }

    /// The reader takes little-endian integers and length-prefixed UTF-8,
    /// and refuses to read past the end or to take other bytes for text.
    #[test]
    fn reader_reads_the_layout_and_refuses_what_is_not_there() {
        let mut reader = Reader {
            rest: &[7, 0x04, 0x03, 0x02, 0x81, 2, 0, 0, 0, b'o', b'k'],
        };
        assert_eq!(reader.u8(), 7);
        assert_eq!(reader.u32(), 0x8102_0304);
        assert_eq!(reader.text(), "ok");
        assert!(reader.at_end());

        fn read_u8(reader: &mut Reader) {
            reader.u8();
        }
        fn read_u32(reader: &mut Reader) {
            reader.u32();
        }
        fn read_text(reader: &mut Reader) {
            reader.text();
        }
        let refused: [(&[u8], fn(&mut Reader), &str); 5] = [
            (&[], read_u8, "truncated buffer"),
            (&[1, 2, 3], read_u32, "truncated buffer"),
            (&[3, 0, 0, 0, b'a', b'b'], read_text, "truncated buffer"),
            (&[1, 0, 0], read_text, "truncated buffer"),
            (&[1, 0, 0, 0, 0xff], read_text, "text is not UTF-8"),
        ];
        for (bytes, read, message) in refused {
            let panic = std::panic::catch_unwind(|| read(&mut Reader { rest: bytes }))
                .expect_err("a malformed buffer must panic");
            let text = panic.downcast_ref::<String>().expect("a formatted message");
            assert!(text.ends_with(message), "{:?}: {}", bytes, text);
        }
    }
}

// The playground's colouring, outside a browser: highlight.js is a classic
// script, run here in a context of its own.
//
//   node --test web/test/highlight.test.mjs
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { runInNewContext } from 'node:vm';

const REPO = fileURLToPath(new URL('../..', import.meta.url));
const TESTDATA = `${REPO}kestrum_derive/testdata/`;
const { tokenize, retokenize, rescan, relines, tokenizeByPattern, highlightLines } = runInNewContext(
  `${readFileSync(`${REPO}web/highlight.js`, 'utf8')}\nkestrumHighlight`,
);

// Plain data out of the script's context, for deepEqual.
const plain = (value) => JSON.parse(JSON.stringify(value));

// Text from pieces that sit at the edges of the hand-scanned tokens: ASCII
// next to non-ASCII letters and spaces, the starts of strings, raw strings,
// raw identifiers, byte literals, lifetimes, comments and attributes.
const PIECES = [
  'a', 'b', 'r', 'x_1', 'Self', 'é', 'ß9', '😀', '\u00a0', '\u2028', ' ', '\t', '\n', '\r\n', '0',
  '1.5', '2.x', '0x1F', '"', '\\', "'", '#', '!', '[', '/', '*', '<', '&', '{', '\u001f', '\u0085',
];

// Numbers from a fixed seed, the same at every run.
function numbers(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state;
  };
}

function randomTexts(count, seed) {
  const next = numbers(seed);
  return Array.from({ length: count }, () => {
    let text = '';
    const length = next() % 24;
    for (let i = 0; i < length; ++i) text += PIECES[next() % PIECES.length];
    return text;
  });
}

test('the tokenizer agrees with its pattern, on the golden inputs and on text of tricky pieces', () => {
  const golden = readdirSync(TESTDATA)
    .filter((name) => name.endsWith('.rs'))
    .map((name) => readFileSync(TESTDATA + name, 'utf8'));
  assert.ok(golden.length > 0);
  const samples = [
    ...golden,
    "let s = br#\"a\"# + r\"b\" + b'c' + 'd' + '\\u{1F600}'; r#type 'static",
    'x /* open', '"open', "r#\"open",
    ...randomTexts(3000, 7),
  ];
  for (const text of samples) {
    assert.deepEqual(plain(tokenize(text)), plain(tokenizeByPattern(text)), JSON.stringify(text));
  }
});

test('the tokens and lines after an edit, made again around it only, are the whole text\'s', () => {
  const golden = readdirSync(TESTDATA)
    .filter((name) => name.endsWith('.rs'))
    .map((name) => readFileSync(TESTDATA + name, 'utf8'));
  const cases = [
    // [text, start, removed length, inserted]: a comment opened and closed
    // far above the rest, a string's quote, a word typed into, the ends.
    ['a /* b */ c "d" e', 2, 0, 'x'],
    ['a /* b */ c "d" e', 3, 0, '/'],
    ['a b c // d\ne', 0, 0, '/*'],
    ['x "y" z "w"', 2, 1, ''],
    ['word more', 4, 0, 'y'],
    ['#[a] b', 1, 1, ''],
    ['', 0, 0, 'struct S;'],
    ['struct S;', 0, 9, ''],
    // Lines joined and split, at a line's start, at the text's start and end.
    ['a\nb*/\nc\n', 2, 2, ''],
    ['\na\nb', 0, 1, ''],
    ['a\nb\n', 4, 0, '\n/*'],
    ['a\nb\nc', 1, 3, 'x\ny\nz'],
  ];
  const texts = [...golden, ...randomTexts(3000, 11)];
  const pieces = randomTexts(texts.length, 13);
  const next = numbers(5);
  for (const [index, text] of texts.entries()) {
    const start = next() % (text.length + 1);
    cases.push([text, start, next() % (Math.min(6, text.length - start) + 1), pieces[index]]);
  }
  for (const [old, start, length, inserted] of cases) {
    const text = old.slice(0, start) + inserted + old.slice(start + length);
    const edit = { start, removed: old.slice(start, start + length), inserted };
    assert.deepEqual(plain(retokenize(tokenize(old), edit, text)), plain(tokenize(text)),
      JSON.stringify([old, edit]));
    const { first, removed, lines } = relines(edit, text, rescan(tokenize(old), edit, text));
    const before = highlightLines(old);
    assert.deepEqual(plain([...before.slice(0, first), ...lines, ...before.slice(first + removed)]),
      plain(highlightLines(text)), JSON.stringify([old, edit]));
  }
});

test('the tokens tell the kinds apart', () => {
  const text = "#[a] pub struct S<'de> { x: u8 = 0x10, s: &'de str } // c\n\"q\"";
  const kinds = tokenize(text)
    .filter((token) => token.kind !== 'space')
    .map((token) => [token.kind, text.slice(token.start, token.end)]);
  assert.deepEqual(plain(kinds), [
    ['attribute', '#'], ['punct', '['], ['ident', 'a'], ['punct', ']'], ['keyword', 'pub'],
    ['keyword', 'struct'], ['type', 'S'], ['punct', '<'], ['lifetime', "'de"], ['punct', '>'],
    ['punct', '{'], ['ident', 'x'], ['punct', ':'], ['ident', 'u8'], ['punct', '='],
    ['number', '0x10'], ['punct', ','], ['ident', 's'], ['punct', ':'], ['punct', '&'],
    ['lifetime', "'de"], ['ident', 'str'], ['punct', '}'], ['comment', '// c'], ['string', '"q"'],
  ]);
});

// A line's runs written short: a plain run as its text, a coloured one as
// `kind:text`, a marked one with a `!` before.
const short = (runs) => runs.map(({ colour, marked, text }) =>
  `${marked ? '!' : ''}${colour ? `${colour}:` : ''}${text}`);

test('coloured lines hold the text, a line each, a token over lines coloured on each', () => {
  const cases = [
    // [text, mark offset, the lines]
    ['a<b\n"&"', -1, [['a<b'], ['string:"&"']]],
    ['x /* one\ntwo */ y\n', -1, [['x ', 'comment:/* one'], ['comment:two */', ' y'], []]],
    ['fn f(x)', 3, [['keyword:fn', ' ', '!f', '(x)']]],
    ['"a\nb"', 1, [['!string:"a'], ['!string:b"']]],
    ['a \n', 1, [['a '], []]], // a space is never marked
    ['', -1, [[]]],
  ];
  for (const [text, mark, lines] of cases) {
    assert.deepEqual(plain(highlightLines(text, mark).map(short)), lines, JSON.stringify(text));
  }
});

// Syntax colouring of Rust source for the playground's two panes: a small
// tokenizer that tells comments, strings, keywords, types, lifetimes and
// attributes apart. It only colours text; the derive's own lexer decides what
// the source means.
//
// A classic script, not a module, so that the page runs from a file too
// (browsers load no module into a page opened from a file): it defines one
// global, kestrumHighlight.

const kestrumHighlight = (() => {
  'use strict';

  const KEYWORDS = new Set([
    'as', 'async', 'await', 'break', 'const', 'continue', 'crate', 'dyn', 'else', 'enum', 'extern',
    'false', 'fn', 'for', 'if', 'impl', 'in', 'let', 'loop', 'match', 'mod', 'move', 'mut', 'pub',
    'ref', 'return', 'self', 'Self', 'static', 'struct', 'super', 'trait', 'true', 'type', 'union',
    'unsafe', 'use', 'where', 'while',
  ]);

  // The classes of what the tokenizer tells apart, in the order it tries
  // them, each with its pattern; one sticky regular expression tries them all.
  const RULES = [
    ['space', String.raw`\s+`],
    ['comment', String.raw`\/\/[^\n]*`],
    ['comment', String.raw`\/\*[\s\S]*?(?:\*\/|$)`],
    ['string', String.raw`b?r(#*)"[\s\S]*?(?:"\1|$)`],
    ['string', String.raw`b?"(?:[^"\\]|\\[\s\S])*(?:"|$)`],
    ['string', String.raw`b?'(?:[^'\\\n]|\\[^\n]+?)'`], // a char literal
    ['lifetime', String.raw`'[A-Za-z_][A-Za-z0-9_]*`],
    ['number', String.raw`[0-9][0-9A-Za-z_]*(?:\.[0-9][0-9A-Za-z_]*)?`],
    ['word', String.raw`(?:r#)?[\p{L}_][\p{L}\p{N}_]*`],
    ['attribute', String.raw`#!?(?=\[)`],
    ['punct', String.raw`[\s\S]`],
  ];
  // Each rule's pattern in a group of its own; the raw string's `(#*)` is the
  // one inner group, right after its rule's, which the back reference \1
  // names (renumbered here).
  const RAW_HASHES_GROUP = RULES.findIndex(([, source]) => source.includes('\\1')) + 2;
  const PATTERN = new RegExp(
    RULES.map(([, source]) => `(${source.replace('\\1', `\\${RAW_HASHES_GROUP}`)})`).join('|'),
    'uy',
  );

  function wordClass(word) {
    if (KEYWORDS.has(word)) return 'keyword';
    const first = word.charCodeAt(0);
    return first >= 0x41 && first <= 0x5a ? 'type' : 'ident'; // A-Z
  }

  // The tokens of `text` in order, as {kind, start, end} over UTF-16 offsets;
  // together they cover the whole text. The same tokens as PATTERN tried at
  // each offset (tokenizeByPattern), with the common ASCII tokens scanned by
  // hand: a key colours a pane again, and the pattern takes several times as
  // long over the same text.
  function tokenize(text) {
    const tokens = [];
    let at = 0;
    while (at < text.length) {
      const token = scanAscii(text, at) ?? matchAt(text, at);
      tokens.push(token);
      at = token.end;
    }
    return tokens;
  }

  // The tokens of `text` from `old`, the tokens of the text before `edit`
  // ({start, removed, inserted}, the one change between the two): those
  // that end before the edit's line kept, as what decides a token (the two
  // characters a number looks past its end, a char literal's closing quote)
  // lies within its own line; from there on, tokens scanned until one starts
  // where an old one did after the edit, from which on the text and so the
  // tokens are the old ones, shifted (in place: `old` is spent, which spares
  // a key on a long text a new object for every token after its edit). A
  // `"` opens a string unless the text ends in a lone backslash, which a
  // change anywhere below it can decide: such a text is tokenized whole. The
  // same as tokenize(text), for a key's worth of scanning.
  function retokenize(old, edit, text) {
    return rescan(old, edit, text).tokens;
  }

  // retokenize's tokens, and [from, to): the indices of those scanned again.
  function rescan(old, edit, text) {
    const oldLength = text.length - edit.inserted.length + edit.removed.length;
    const oldEnd = edit.start + edit.removed.length < oldLength ? text.at(-1)
      : edit.removed.at(-1) ?? text[edit.start - 1];
    if (text.endsWith('\\') || oldEnd === '\\') {
      const tokens = tokenize(text);
      return { tokens, from: 0, to: tokens.length };
    }
    const firstAt = (offset, key) => {
      let low = 0;
      let high = old.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (old[middle][key] < offset) low = middle + 1;
        else high = middle;
      }
      return low;
    };
    const kept = firstAt(lineStartOf(text, edit.start), 'end');
    const tokens = old.slice(0, kept);
    const shift = edit.inserted.length - edit.removed.length;
    let next = firstAt(edit.start + edit.removed.length, 'start'); // the old tokens after the edit
    let at = kept ? old[kept - 1].end : 0;
    while (at < text.length) {
      while (next < old.length && old[next].start + shift < at) ++next;
      if (next < old.length && old[next].start + shift === at) {
        const to = tokens.length;
        for (; next < old.length; ++next) {
          const token = old[next];
          token.start += shift;
          token.end += shift;
          tokens.push(token);
        }
        return { tokens, from: kept, to };
      }
      const token = scanAscii(text, at) ?? matchAt(text, at);
      tokens.push(token);
      at = token.end;
    }
    return { tokens, from: kept, to: tokens.length };
  }

  function tokenizeByPattern(text) {
    const tokens = [];
    for (let at = 0; at < text.length; at = tokens.at(-1).end) tokens.push(matchAt(text, at));
    return tokens;
  }

  function matchAt(text, at) {
    PATTERN.lastIndex = at;
    const match = PATTERN.exec(text);
    const kind = RULES[groupOf(match)][0];
    return { kind: kind === 'word' ? wordClass(match[0]) : kind, start: at, end: PATTERN.lastIndex };
  }

  // Which rule matched: the first group that took part, counting the raw
  // string's inner group as part of its rule.
  function groupOf(match) {
    let group = 0;
    for (let index = 1; index < match.length; ++index) {
      if (index === RAW_HASHES_GROUP) continue;
      if (match[index] !== undefined) return group;
      ++group;
    }
    return RULES.length - 1;
  }

  const isAsciiSpace = (code) => code === 0x20 || (code >= 0x09 && code <= 0x0d);
  const isDigit = (code) => code >= 0x30 && code <= 0x39;
  const isAsciiWord = (code) =>
    isDigit(code) || code === 0x5f || ((code | 0x20) >= 0x61 && (code | 0x20) <= 0x7a);
  // Characters that may start a comment, a string, a char literal, a
  // lifetime or an attribute: left to the pattern.
  const TRICKY = new Set(['/', '"', "'", '#'].map((ch) => ch.charCodeAt(0)));

  // The token at `at` when it is a run of ASCII spaces, a word of ASCII
  // letters, a number or a punctuation character, and ends before anything
  // non-ASCII that the pattern could take into it; else null.
  function scanAscii(text, at) {
    const code = text.charCodeAt(at);
    if (code >= 0x80 || TRICKY.has(code)) return null;
    let end = at + 1;
    let kind;
    if (isAsciiSpace(code)) {
      while (end < text.length && isAsciiSpace(text.charCodeAt(end))) ++end;
      kind = 'space';
    } else if (isDigit(code)) {
      while (end < text.length && isAsciiWord(text.charCodeAt(end))) ++end;
      if (text[end] === '.' && isDigit(text.charCodeAt(end + 1))) {
        end += 2;
        while (end < text.length && isAsciiWord(text.charCodeAt(end))) ++end;
      }
      return { kind: 'number', start: at, end };
    } else if (isAsciiWord(code)) {
      const next = text[at + 1];
      // b"", b'', br"", r"", r#"..."#, r#ident
      if ((code === 0x62 || code === 0x72) && (next === '"' || next === "'" || next === '#' || next === 'r')) {
        return null;
      }
      while (end < text.length && isAsciiWord(text.charCodeAt(end))) ++end;
      kind = 'word';
    } else {
      return { kind: 'punct', start: at, end };
    }
    if (end < text.length && text.charCodeAt(end) >= 0x80) return null; // Unicode space or letters may follow
    return { kind: kind === 'word' ? wordClass(text.slice(at, end)) : kind, start: at, end };
  }

  // Tokens in the text's own colour get no element of their own: fewer
  // elements to lay out.
  const PLAIN = new Set(['space', 'ident', 'punct']);

  // `text` as coloured runs, one array of them a line (without its newline):
  // a run is {colour, marked, text}, `colour` the token's kind or '' for the
  // text's own colour; neighbouring plain runs are one. A token over several
  // lines (a comment, a string) gives a run on each. The token that starts at
  // or spans `markOffset` (when given) is `marked`, so an error shows at its
  // token. The panes put each line in an element of its own, each run in a
  // node, and change only the runs that changed. `tokens`, when given, are
  // the text's (from retokenize).
  function highlightLines(text, markOffset = -1, tokens = tokenize(text)) {
    return linesOf(text, 0, text.length, tokens, 0, markOffset);
  }

  // The lines of text[from, to) (`from` a line's start), from `tokens`, the
  // text's, starting with tokens[first], the first to end after `from`.
  function linesOf(text, from, to, tokens, first, markOffset = -1) {
    const lines = [];
    let runs = [];
    let newline = -1; // the first newline at or after the token's start, once looked for
    for (let index = first; index < tokens.length && tokens[index].start < to; ++index) {
      const token = tokens[index];
      const colour = PLAIN.has(token.kind) ? '' : token.kind;
      const marked = markOffset >= token.start && markOffset < token.end && token.kind !== 'space';
      const tokenEnd = Math.min(token.end, to);
      let start = Math.max(token.start, from);
      for (;;) {
        if (newline < start && newline !== Infinity) {
          newline = text.indexOf('\n', start);
          if (newline < 0) newline = Infinity;
        }
        const end = newline >= tokenEnd ? tokenEnd : newline;
        if (end > start) addRun(runs, colour, marked, text.slice(start, end));
        if (end === tokenEnd) break;
        lines.push(runs);
        runs = [];
        start = end + 1;
      }
    }
    lines.push(runs);
    return lines;
  }

  const lineStartOf = (text, offset) => (offset > 0 ? text.lastIndexOf('\n', offset - 1) + 1 : 0);

  const newlinesIn = (text, from = 0, to = text.length) => {
    let count = 0;
    for (let at = text.indexOf('\n', from); at >= 0 && at < to; at = text.indexOf('\n', at + 1)) ++count;
    return count;
  };

  // The lines of `text` after `edit`, as highlightLines gives them without a
  // mark, from the lines before it: {first, removed, lines}, the `removed`
  // old lines from `first` on to replace with `lines`, those of every line
  // the edit or the tokens scanned again (`rescanned`, from rescan) touch.
  // Every other line is the same as before: its text and its tokens are.
  function relines(edit, text, rescanned) {
    const { tokens, from, to } = rescanned;
    // From the line of the first character the edit or a token scanned again
    // touches to the line of the last (the one after the edit's text among them).
    const start = Math.min(edit.start, tokens[from]?.start ?? text.length);
    const last = Math.max(edit.start + edit.inserted.length, (tokens[to - 1]?.end ?? 0) - 1);
    const lineStart = lineStartOf(text, start);
    const newline = text.indexOf('\n', last);
    const windowEnd = newline < 0 ? text.length : newline + 1;
    let firstToken = from;
    while (firstToken > 0 && tokens[firstToken - 1].end > lineStart) --firstToken;
    const lines = linesOf(text, lineStart, windowEnd, tokens, firstToken);
    if (newline >= 0) lines.pop(); // the line after the window's last newline, not in it
    const removed = lines.length - newlinesIn(edit.inserted) + newlinesIn(edit.removed);
    return { first: newlinesIn(text, 0, lineStart), removed, lines };
  }

  function addRun(runs, colour, marked, text) {
    const last = runs.at(-1);
    if (last && colour === '' && !marked && last.colour === '' && !last.marked) {
      last.text += text;
    } else {
      runs.push({ colour, marked, text });
    }
  }

  // The UTF-16 offset in `text` of a 1-based line and column, columns counted
  // in code points as the derive counts them; the end of the line when the
  // column lies past it, the end of the text when the line does.
  function offsetOf(text, line, column) {
    let offset = 0;
    for (let current = 1; current < line; ++current) {
      const newline = text.indexOf('\n', offset);
      if (newline < 0) return text.length;
      offset = newline + 1;
    }
    for (let skipped = 1; skipped < column && offset < text.length; ++skipped) {
      if (text[offset] === '\n') break;
      offset += text.codePointAt(offset) > 0xffff ? 2 : 1;
    }
    return offset;
  }

  return { tokenize, retokenize, rescan, relines, tokenizeByPattern, highlightLines, addRun, offsetOf };
})();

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
  // one inner group, which the back reference \1 names (renumbered below).
  const PATTERN = new RegExp(
    RULES.map(([, source], index) => `(${source.replace('\\1', `\\${index + 2}`)})`).join('|'),
    'uy',
  );

  function wordClass(word) {
    if (KEYWORDS.has(word)) return 'keyword';
    return /^[A-Z]/.test(word) ? 'type' : 'ident';
  }

  // The tokens of `text` in order, as {kind, start, end} over UTF-16 offsets;
  // together they cover the whole text.
  function tokenize(text) {
    const tokens = [];
    PATTERN.lastIndex = 0;
    let match;
    while (PATTERN.lastIndex < text.length && (match = PATTERN.exec(text)) !== null) {
      const group = groupOf(match);
      const kind = RULES[group][0];
      const start = match.index;
      const end = PATTERN.lastIndex;
      tokens.push({ kind: kind === 'word' ? wordClass(match[0]) : kind, start, end });
    }
    return tokens;
  }

  // Which rule matched: the first group that took part, counting the raw
  // string's inner group as part of its rule.
  function groupOf(match) {
    let group = 0;
    for (let index = 1; index < match.length; ++index) {
      if (index === 5) continue; // the raw string's `(#*)`
      if (match[index] !== undefined) return group;
      ++group;
    }
    return RULES.length - 1;
  }

  const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

  function escapeHtml(text) {
    return text.replace(/[&<>"]/g, (ch) => ESCAPES[ch]);
  }

  // Tokens in the text's own colour get no element of their own: fewer
  // elements to lay out.
  const PLAIN = new Set(['space', 'ident', 'punct']);

  // `text` as coloured HTML, one string a line (without its newline), a
  // token over several lines (a comment, a string) coloured on each. The
  // token that starts at or spans `markOffset` (when given) is wrapped in a
  // <mark>, so an error shows at its token. The panes put each line in an
  // element of its own and redraw only the lines that changed.
  function highlightLines(text, markOffset = -1) {
    const lines = [];
    let html = '';
    let newline = -1; // the first newline at or after the token's start, once looked for
    for (const token of tokenize(text)) {
      const plain = PLAIN.has(token.kind);
      const marked = markOffset >= token.start && markOffset < token.end && token.kind !== 'space';
      let start = token.start;
      for (;;) {
        if (newline < start && newline !== Infinity) {
          newline = text.indexOf('\n', start);
          if (newline < 0) newline = Infinity;
        }
        const end = newline >= token.end ? token.end : newline;
        if (end > start) {
          const piece = escapeHtml(text.slice(start, end));
          const coloured = plain ? piece : `<span class="${token.kind}">${piece}</span>`;
          html += marked ? `<mark class="error-mark">${coloured}</mark>` : coloured;
        }
        if (end === token.end) break;
        lines.push(html);
        html = '';
        start = end + 1;
      }
    }
    lines.push(html);
    return lines;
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

  return { tokenize, escapeHtml, highlightLines, offsetOf };
})();

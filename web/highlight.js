// Syntax colouring of Rust source for the playground's two panes: a small
// tokenizer that tells comments, strings, keywords, types, lifetimes and
// attributes apart. It only colours text; the derive's own lexer decides what
// the source means.

const KEYWORDS = new Set([
  'as', 'async', 'await', 'break', 'const', 'continue', 'crate', 'dyn', 'else', 'enum', 'extern',
  'false', 'fn', 'for', 'if', 'impl', 'in', 'let', 'loop', 'match', 'mod', 'move', 'mut', 'pub',
  'ref', 'return', 'self', 'Self', 'static', 'struct', 'super', 'trait', 'true', 'type', 'union',
  'unsafe', 'use', 'where', 'while',
]);

// Each rule: the class of what it matches, anchored at the current offset.
const RULES = [
  ['space', /\s+/y],
  ['comment', /\/\/[^\n]*/y],
  ['comment', /\/\*[\s\S]*?(?:\*\/|$)/y],
  ['string', /b?r(#*)"[\s\S]*?(?:"\1|$)/y],
  ['string', /b?"(?:[^"\\]|\\[\s\S])*(?:"|$)/y],
  ['string', /b?'(?:[^'\\\n]|\\[^\n]+?)'/uy], // a char literal
  ['lifetime', /'[A-Za-z_][A-Za-z0-9_]*/y],
  ['number', /[0-9][0-9A-Za-z_]*(?:\.[0-9][0-9A-Za-z_]*)?/y],
  ['word', /(?:r#)?[\p{L}_][\p{L}\p{N}_]*/uy],
  ['attribute', /#!?(?=\[)/y],
  ['punct', /[\s\S]/uy],
];

function wordClass(word) {
  if (KEYWORDS.has(word)) return 'keyword';
  return /^[A-Z]/.test(word) ? 'type' : 'ident';
}

// The tokens of `text` in order, as {kind, start, end} over UTF-16 offsets;
// together they cover the whole text.
export function tokenize(text) {
  const tokens = [];
  let offset = 0;
  while (offset < text.length) {
    for (const [kind, pattern] of RULES) {
      pattern.lastIndex = offset;
      const match = pattern.exec(text);
      if (match === null || match[0].length === 0) continue;
      const end = offset + match[0].length;
      tokens.push({ kind: kind === 'word' ? wordClass(match[0]) : kind, start: offset, end });
      offset = end;
      break;
    }
  }
  return tokens;
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

export function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (ch) => ESCAPES[ch]);
}

// `text` as coloured HTML. The token that starts at or spans `markOffset`
// (when given) is wrapped in a <mark>, so an error shows at its token.
export function highlight(text, markOffset = -1) {
  let html = '';
  for (const token of tokenize(text)) {
    const piece = escapeHtml(text.slice(token.start, token.end));
    const coloured = token.kind === 'space' ? piece : `<span class="${token.kind}">${piece}</span>`;
    const marked = markOffset >= token.start && markOffset < token.end && token.kind !== 'space';
    html += marked ? `<mark class="error-mark">${coloured}</mark>` : coloured;
  }
  return html;
}

// The UTF-16 offset in `text` of a 1-based line and column, columns counted
// in code points as the derive counts them; the end of the line when the
// column lies past it, the end of the text when the line does.
export function offsetOf(text, line, column) {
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

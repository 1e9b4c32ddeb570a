// The playground's core, in a worker of its own: the page posts it the
// editor's text at each change and goes on taking keys while the derive runs
// here; each answer is the outcome of one request.
//
//   page -> worker   {id, derive, source}     expand `source` with `derive`
//                    {id, inspect: {command, setting, type, source, input}}
//                                             the Bytes view's request: a sample
//                                             value, a value's bytes ("encode",
//                                             `input` its text) or bytes' value
//                                             ("decode", `input` hex digits)
//                    {wasm}                   the module's bytes (from a file only)
//                    {module}                 a compiled module to run (a
//                                             worker named "given" waits for it)
//   worker -> page   {failed: reason}         the module did not load
//                    {ready: true, module}    the module loaded: requests run
//                                             now; `module` for the next worker
//                    {id, outcome, millis}    the JSON outcome of kestrum_web.cpp
//                                             (for "decode", {outcome: 'hex'}
//                                             when the text is no hex)
//
// A request that comes before the module has loaded waits for it.
//
// The page loads this file as the first of its deferred scripts, which
// starts the worker (startKestrumCoreWorker) before the page's own run. Served, the
// worker is this file again: it fetches kestrum_web.wasm, compiled as it
// streams in, while it imports Emscripten's loader beside it. A page opened
// from a file may fetch nothing and start no worker from a file, so there
// the worker is made from a blob of the loader's text (from the generated
// kestrum_web.file.js, loaded only then) and kestrumCoreWorker's, and is
// posted the module's bytes.

function kestrumCoreWorker(scope) {
  'use strict';

  // `text` as well-formed UTF-16: a lone surrogate (which an IME, a drop or
  // a clipboard can deliver) becomes U+FFFD, one unit for one, so that every
  // offset stays where it was. The UTF-8 encoder would otherwise take the
  // surrogate and the character after it as one pair.
  function wellFormed(text) {
    if (typeof text.toWellFormed === 'function') return text.toWellFormed();
    return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
  }

  // Runs the derive in the WebAssembly module; gives its outcome object.
  function expandWith(core, derive, text) {
    const source = wellFormed(text);
    const deriveLength = core.lengthBytesUTF8(derive) + 1;
    const sourceLength = core.lengthBytesUTF8(source) + 1;
    const derivePtr = core._malloc(deriveLength);
    const sourcePtr = core._malloc(sourceLength);
    const lengthPtr = core._malloc(4);
    try {
      if (!derivePtr || !sourcePtr || !lengthPtr) throw new Error('out of memory');
      core.stringToUTF8(derive, derivePtr, deriveLength);
      core.stringToUTF8(source, sourcePtr, sourceLength);
      const result = core._kestrum_web_expand(derivePtr, sourcePtr, sourceLength - 1, lengthPtr);
      if (!result) throw new Error('the derive ran out of memory');
      try {
        const length = core.HEAPU32[lengthPtr >> 2];
        return JSON.parse(core.UTF8ToString(result, length));
      } finally {
        core._kestrum_web_free(result);
      }
    } finally {
      core._free(derivePtr);
      core._free(sourcePtr);
      core._free(lengthPtr);
    }
  }

  // Hex digits to bytes, whitespace, commas and `0x` passed over; null for
  // anything else or an odd count.
  function bytesOfHex(text) {
    const digits = text.replace(/0x|[\s,]/gi, '');
    if (!/^[0-9a-f]*$/i.test(digits) || digits.length % 2 !== 0) return null;
    const bytes = new Uint8Array(digits.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(digits.substr(i * 2, 2), 16);
    return bytes;
  }

  // Copies `bytes` into the module's memory, for the length of a call.
  function withBytes(core, bytes, use) {
    const pointer = core._malloc(Math.max(bytes.length, 1));
    if (!pointer) throw new Error('out of memory');
    try {
      core.HEAPU8.set(bytes, pointer);
      return use(pointer);
    } finally {
      core._free(pointer);
    }
  }

  const utf8 = new TextEncoder();

  // Runs a Bytes view request in the module; gives its outcome object.
  function inspectWith(core, { command, setting, type, source, input }) {
    let data = utf8.encode(command === 'decode' ? '' : wellFormed(input ?? ''));
    if (command === 'decode') {
      data = bytesOfHex(input);
      if (!data) return { outcome: 'hex', message: 'the bytes are to be pairs of hex digits' };
    }
    const strings = [command, wellFormed(type)].map((text) => utf8.encode(`${text}\0`));
    const sourceBytes = utf8.encode(wellFormed(source));
    return shownOf(withBytes(core, strings[0], (commandPtr) => withBytes(core, strings[1], (typePtr) =>
      withBytes(core, sourceBytes, (sourcePtr) => withBytes(core, data, (inputPtr) =>
        withBytes(core, new Uint8Array(4), (lengthPtr) => {
          const result = core._kestrum_web_inspect(commandPtr, setting === 'compact' ? 1 : 0, typePtr,
            sourcePtr, sourceBytes.length, inputPtr, data.length, lengthPtr);
          if (!result) throw new Error('the format model ran out of memory');
          try {
            return JSON.parse(core.UTF8ToString(result, core.HEAPU32[lengthPtr >> 2]));
          } finally {
            core._kestrum_web_free(result);
          }
        }))))), command === 'decode' ? data : null);
  }

  // How much of a long value the page is given to show: the first bytes,
  // and the lines of the tree.
  const SHOWN_BYTES = 1024;
  const SHOWN_LINES = 501;
  // Of the layouts, the first types and the first parts of each.
  const SHOWN_TYPES = 50;
  const SHOWN_ROWS = 200;
  // A value printed longer than this, or bytes whose hex is, would go in
  // their box as thousands of line boxes, which the browser lays out again
  // whenever the text changes (about 100 ms for 60 KB of text): the page is
  // told their length instead, and shows them in its views only.
  const SHOWN_TEXT = 1 << 14;

  const hexOf = (bytes) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');

  // What the page shows of an outcome: for bytes decoded, the first of them
  // (the page has the rest as it typed them) and their count; the tree's
  // first lines; the value, when short enough to show.
  function shownOf(outcome, data) {
    if (outcome.outcome !== 'value') return outcome;
    if (outcome.value.length > SHOWN_TEXT) outcome.value = { length: outcome.value.length };
    const lines = outcome.tree.split('\n', SHOWN_LINES);
    if (lines.length === SHOWN_LINES) outcome.tree = `${lines.join('\n')}\n`;
    outcome.total = data ? data.length : outcome.hex.length / 2;
    outcome.shown = data ? hexOf(data.subarray(0, SHOWN_BYTES)) : outcome.hex.slice(0, SHOWN_BYTES * 2);
    if (outcome.layouts.length > SHOWN_TYPES) {
      outcome.moreTypes = outcome.layouts.length - SHOWN_TYPES;
      outcome.layouts.length = SHOWN_TYPES;
    }
    for (const layout of outcome.layouts) {
      if (layout.rows.length <= SHOWN_ROWS) continue;
      layout.more = layout.rows.length - SHOWN_ROWS;
      layout.rows.length = SHOWN_ROWS;
    }
    if (data) delete outcome.hex;
    else if (outcome.hex.length > SHOWN_TEXT) outcome.hex = { length: outcome.total };
    return outcome;
  }

  let core = null;
  let waiting = []; // requests that came before the module

  const failed = (reason) => scope.postMessage({ failed: String(reason?.message ?? reason) });

  // The core from `compiled`, a promise of the compiled module, which the
  // page is given once it loads, for the next worker it starts.
  function load(compiled) {
    // The core's one diagnostic line (a derive that failed after writing an
    // impl) says nothing the error message does not; keep it off the console.
    const options = { printErr: () => {} };
    let module = null;
    options.instantiateWasm = (imports, receive) => {
      compiled.then((given) => {
        module = given;
        return WebAssembly.instantiate(module, imports);
      }).then((instance) => receive(instance, module), failed);
      return {}; // given later, to `receive`
    };
    scope.createKestrumCore(options).then(
      (loaded) => {
        core = loaded;
        scope.postMessage({ ready: true, module });
        for (const request of waiting.splice(0)) answer(request);
      },
      failed);
  }

  // The module compiled from the response of its fetch, as it streams in.
  async function compileStreaming(response) {
    const answer = await response;
    if (!answer.ok) throw new Error(`kestrum_web.wasm: ${answer.status} ${answer.statusText}`);
    return WebAssembly.compileStreaming(answer);
  }

  function answer({ id, derive, source, inspect }) {
    const begin = performance.now();
    // A request that never ends, as an expansion stuck in a loop would be,
    // for the test of the page's restart: only a test sets this, from
    // outside the page.
    while (scope.kestrumStallForTest) { /* stuck */ }
    let outcome;
    try {
      outcome = inspect ? inspectWith(core, inspect) : expandWith(core, derive, source);
    } catch (failure) {
      outcome = { outcome: 'aborted', message: String(failure?.message ?? failure) };
    }
    scope.postMessage({ id, outcome, millis: performance.now() - begin });
  }

  // The newest request of each kind that came before the module waits for it.
  scope.onmessage = ({ data }) => {
    if (data.wasm) load(WebAssembly.compile(new Uint8Array(data.wasm)));
    else if (data.module) load(Promise.resolve(data.module));
    else if (core) answer(data);
    else waiting = waiting.filter((request) => !request.inspect !== !data.inspect).concat(data);
  };

  if (typeof scope.createKestrumCore !== 'function') {
    // A worker the page gives a compiled module to fetches none.
    const wasm = scope.name === 'given' ? null : compileStreaming(fetch('kestrum_web.wasm'));
    wasm?.catch(() => {}); // failed() says why, once the loader is there to wait for it
    try {
      scope.importScripts('kestrum_web.js');
    } catch {
      failed('kestrum_web.js is missing');
      return;
    }
    if (wasm) load(wasm);
  }
}

function loadScript(src) {
  return new Promise((done, fail) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = done;
    script.onerror = () => fail(new Error(`${src} is missing`));
    document.head.append(script);
  });
}

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A worker of the core: given `module` (a compiled WebAssembly.Module one
// worker sent the page), it compiles nothing and fetches nothing of its
// own; else it loads the module itself.
async function makeKestrumCoreWorker(module) {
  if (location.protocol !== 'file:') {
    const worker = new Worker('core_worker.js', module ? { name: 'given' } : {});
    if (module) worker.postMessage({ module });
    return worker;
  }
  if (typeof kestrumCoreFiles !== 'object') await loadScript('kestrum_web.file.js');
  if (typeof kestrumCoreFiles !== 'object') throw new Error('kestrum_web.file.js holds no core');
  const text = [kestrumCoreFiles.loader, `\n(${kestrumCoreWorker})(self);\n`];
  const worker = new Worker(URL.createObjectURL(new Blob(text, { type: 'text/javascript' })));
  if (module) {
    worker.postMessage({ module });
  } else {
    const wasm = decodeBase64(kestrumCoreFiles.wasm).buffer;
    worker.postMessage({ wasm }, [wasm]);
  }
  return worker;
}

// The worker, and what it says (its message and error events) until the
// page listens, in `early`: {worker, early}. The page starts the Bytes
// view's worker with the module the first one sent, and a new worker in
// place of one stuck on a request.
async function startKestrumCoreWorker(module = null) {
  const worker = await makeKestrumCoreWorker(module);
  const early = [];
  worker.onmessage = (event) => early.push(event);
  worker.onerror = (event) => early.push(event);
  return { worker, early };
}

// In the worker, its work; in the page, the worker's start.
var kestrumCore = typeof document === 'undefined' ? kestrumCoreWorker(self) : startKestrumCoreWorker();

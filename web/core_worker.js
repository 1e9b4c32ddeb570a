// The playground's core, in a worker of its own: the page posts it the
// editor's text at each change and goes on taking keys while the derive runs
// here; each answer is the outcome of one request.
//
//   page -> worker   {id, derive, source}     expand `source` with `derive`
//                    {wasm}                   the module's bytes (from a file only)
//   worker -> page   {failed: reason}         the module did not load
//                    {id, outcome, millis}    the JSON outcome of kestrum_web.cpp
//
// A request that comes before the module has loaded waits for it.
//
// The page loads this file as its first script, which starts the worker
// (startKestrumCoreWorker) while the page's own scripts load. Served, the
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

  let core = null;
  let waiting = null; // a request that came before the module

  const failed = (reason) => scope.postMessage({ failed: String(reason?.message ?? reason) });

  // The module from `wasm`: its bytes, or the response of its fetch, which
  // it is compiled from as it streams in.
  function load(wasm) {
    // The core's one diagnostic line (a derive that failed after writing an
    // impl) says nothing the error message does not; keep it off the console.
    const options = { printErr: () => {} };
    if (wasm instanceof Uint8Array) {
      options.wasmBinary = wasm;
    } else {
      options.instantiateWasm = (imports, receive) => {
        wasm.then((response) => {
          if (!response.ok) throw new Error(`kestrum_web.wasm: ${response.status} ${response.statusText}`);
          return WebAssembly.instantiateStreaming(response, imports);
        }).then(({ instance, module }) => receive(instance, module), failed);
        return {}; // given later, to `receive`
      };
    }
    scope.createKestrumCore(options).then(
      (loaded) => {
        core = loaded;
        if (waiting) expand(waiting);
        waiting = null;
      },
      failed);
  }

  function expand({ id, derive, source }) {
    const begin = performance.now();
    let outcome;
    try {
      outcome = expandWith(core, derive, source);
    } catch (failure) {
      outcome = { outcome: 'aborted', message: String(failure?.message ?? failure) };
    }
    scope.postMessage({ id, outcome, millis: performance.now() - begin });
  }

  scope.onmessage = ({ data }) => {
    if (data.wasm) load(new Uint8Array(data.wasm));
    else if (core) expand(data);
    else waiting = data;
  };

  if (typeof scope.createKestrumCore !== 'function') {
    const wasm = fetch('kestrum_web.wasm'); // on its way while the loader loads
    try {
      scope.importScripts('kestrum_web.js');
    } catch {
      failed('kestrum_web.js is missing');
      return;
    }
    load(wasm);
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

async function makeKestrumCoreWorker() {
  if (location.protocol !== 'file:') return new Worker('core_worker.js');
  await loadScript('kestrum_web.file.js');
  if (typeof kestrumCoreFiles !== 'object') throw new Error('kestrum_web.file.js holds no core');
  const text = [kestrumCoreFiles.loader, `\n(${kestrumCoreWorker})(self);\n`];
  const worker = new Worker(URL.createObjectURL(new Blob(text, { type: 'text/javascript' })));
  const wasm = decodeBase64(kestrumCoreFiles.wasm).buffer;
  worker.postMessage({ wasm }, [wasm]);
  return worker;
}

// The worker, and what it says (its message and error events) until the
// page listens, in `early`: {worker, early}.
async function startKestrumCoreWorker() {
  const worker = await makeKestrumCoreWorker();
  const early = [];
  worker.onmessage = (event) => early.push(event);
  worker.onerror = (event) => early.push(event);
  return { worker, early };
}

// In the worker, its work; in the page, the worker's start.
var kestrumCore = typeof document === 'undefined' ? kestrumCoreWorker(self) : startKestrumCoreWorker();

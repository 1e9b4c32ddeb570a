// The playground: runs the derive on the type in the editor at every change
// and shows what it writes, or the error at its token; while the input has
// an error, the output pane keeps the last good output, greyed under a
// banner that names it. "Copy link" puts the input and the chosen derive in
// the address's fragment (`#derive=...&source=...`), which browsers never
// send to a server; the page writes the input into the address (and so into
// the browser's history) only then, and drops it again at the next edit so
// that the address never shows another input than the editor's. The input
// is also kept in the browser's local storage, for the next visit; a shared
// link, when opened, shows its own input instead, and whatever the page puts
// in the editor in place of the user's text (an example, a link) can be
// undone.
//
// The derive runs in a worker (core_worker.js, which the page loads first),
// so that a key never waits for an expansion: the page shows the key,
// and the output when the worker answers.
//
// A classic script, as highlight.js before it, and no global of its own:
// browsers load no module into a page opened from a file.

(() => {
  'use strict';

  const { tokenize, rescan, relines, highlightLines, addRun, offsetOf } = kestrumHighlight;

  const EXAMPLES = kestrumExamples;

  const DERIVES = ['Encode', 'Decode', 'BorrowDecode'];

  // Where the editor's input and derive are kept between visits.
  const STORAGE_KEY = 'kestrum-playground:input';
  const INDENT = '    ';
  // How long typing pauses before a screen reader hears of a new error.
  const ANNOUNCE_AFTER_MS = 700;
  const SAVE_AFTER_MS = 300;

  const byId = (id) => document.getElementById(id);
  const elements = {
    source: byId('source'),
    sourceView: byId('source-view'),
    gutter: byId('gutter'),
    output: byId('output'),
    outputPane: byId('output-pane'),
    outputGutter: byId('output-gutter'),
    stale: byId('stale'),
    message: byId('message'),
    messageNote: byId('message-note'),
    announcer: byId('announcer'),
    examples: byId('examples'),
    copyLink: byId('copy-link'),
    linkState: byId('link-state'),
    copyOutput: byId('copy-output'),
    copyState: byId('copy-state'),
    notice: byId('notice'),
    noticeText: byId('notice-text'),
    undoReplace: byId('undo-replace'),
    bytesType: byId('bytes-type'),
    bytesRoots: byId('bytes-roots'),
    bytesValue: byId('bytes-value'),
    bytesHex: byId('bytes-hex'),
    bytesMessage: byId('bytes-message'),
    bytesHexView: byId('bytes-hex-view'),
    bytesHexWhere: byId('bytes-hex-where'),
    bytesTree: byId('bytes-tree'),
    bytesLayout: byId('bytes-layout'),
  };

  // ---- the core ----

  // The core runs in workers (core_worker.js), so that a key never waits on
  // an expansion: the page sends the expansion's worker the editor's input
  // at each change, one request at a time; the newest input typed meanwhile
  // waits its turn, and those it replaced are never sent. The Bytes view's
  // requests go to a worker of their own, started once the first output
  // shows, with the module the first worker compiled: an inspection never
  // holds up an expansion. A worker on one request for longer than
  // STUCK_AFTER_MS (an input the core loops on) is stopped, and a new one
  // takes the requests that wait.
  const STUCK_AFTER_MS = 4000;
  const core = {
    lastId: 0,
    module: null, // the compiled module, once the first worker sent it
    // Each channel: its worker (null while one starts) and whether its
    // module has loaded; the request it is on, and the newest since, sent
    // when it is done with that one; the timer that stops it.
    channels: {
      expand: { worker: null, starting: false, ready: false, running: null, waiting: null, timer: 0,
        show: (request, answer) => showAnswer(request, answer) },
      inspect: { worker: null, starting: false, ready: false, running: null, waiting: null, timer: 0,
        show: (request, answer) => showBytes(request, answer) },
    },
  };

  function requestOf(kind, body) {
    const channel = core.channels[kind];
    const request = { id: ++core.lastId, ...body };
    if (channel.running || !channel.worker) channel.waiting = request;
    else sendRequest(channel, request);
  }

  function requestExpansion(derive, source) {
    requestOf('expand', { derive, source });
  }

  function sendRequest(channel, request) {
    channel.running = request;
    channel.worker.postMessage(request);
    if (channel.ready) watch(channel);
  }

  function sendWaiting(channel) {
    if (!channel.waiting || !channel.worker) return;
    sendRequest(channel, channel.waiting);
    channel.waiting = null;
  }

  // Times the channel's request from now: a worker runs one request at a
  // time, so its request starts no sooner than the module loads.
  function watch(channel) {
    clearTimeout(channel.timer);
    channel.timer = channel.running ? setTimeout(() => stopStuckWorker(channel), STUCK_AFTER_MS) : 0;
  }

  // The worker's answer to the request it was on; the channel's next one
  // sent first, so that the worker runs while the page shows this.
  function answered(channel, answer) {
    const request = channel.running;
    if (!request || request.id !== answer.id) return;
    clearTimeout(channel.timer);
    channel.running = null;
    sendWaiting(channel);
    channel.show(request, answer);
  }

  // The channel's worker has been on its request for STUCK_AFTER_MS: stops
  // it, says so where the request's answer would show, and starts a new
  // worker for the request that waits, never the stuck one again.
  function stopStuckWorker(channel) {
    const request = channel.running;
    if (!request) return;
    channel.running = null;
    channel.worker.terminate();
    channel.worker = null;
    channel.ready = false;
    const seconds = STUCK_AFTER_MS / 1000;
    channel.show(request, { outcome: { outcome: 'stopped', message: request.inspect
      ? `The format model ran for more than ${seconds} s on this request and was stopped; it starts afresh for the next one.`
      : `The derive ran for more than ${seconds} s on this input and was stopped; it starts afresh for your next edit.` } });
    startWorker(channel);
  }

  function startWorker(channel) {
    channel.starting = true; // a request until then waits
    startKestrumCoreWorker(core.module).then((started) => attachWorker(channel, started),
      (failure) => failToLoad(failure.message));
  }

  // Listens to the channel's new worker, started by core_worker.js (what it
  // said before the page listened is in `early`), and sends it the request
  // that waits.
  function attachWorker(channel, { worker, early }) {
    channel.worker = worker;
    channel.starting = false;
    const heard = (event) => {
      if (event.type === 'error') failToLoad(event.message || 'core_worker.js did not start');
      else if (event.data.failed) failToLoad(event.data.failed);
      else if (event.data.ready) workerReady(channel, event.data.module);
      else answered(channel, event.data);
    };
    worker.onmessage = heard;
    worker.onerror = heard;
    for (const event of early.splice(0)) heard(event);
    sendWaiting(channel);
  }

  function workerReady(channel, module) {
    channel.ready = true;
    core.module ??= module;
    watch(channel);
    if (document.body.dataset.ready) startBytesWorker();
  }

  // The Bytes view's worker, once the first output is painted: the page's
  // first moments are the expansion's.
  function startBytesWorker() {
    const channel = core.channels.inspect;
    if (channel.worker || channel.starting || !core.module) return;
    startWorker(channel);
  }

  // ---- the address ----

  function readAddress() {
    const params = new URLSearchParams(location.hash.slice(1));
    const derive = params.get('derive');
    const source = params.get('source');
    if (source === null) return null;
    return { derive: DERIVES.includes(derive) ? derive : 'Encode', source };
  }

  function addressOf(derive, source) {
    const params = new URLSearchParams({ derive, source });
    return `${location.href.split('#')[0]}#${params}`;
  }

  // ---- the page ----

  function selectedDerive() {
    return document.querySelector('input[name="derive"]:checked').value;
  }

  function selectDerive(derive) {
    document.querySelector(`input[name="derive"][value="${derive}"]`).checked = true;
  }

  function readSaved() {
    try {
      const saved = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null');
      if (saved && typeof saved.source === 'string' && DERIVES.includes(saved.derive)) {
        return { derive: saved.derive, source: saved.source };
      }
    } catch {
      // no storage here (a browser may refuse it to a file), or not ours
    }
    return null;
  }

  // A gutter of line numbers for `element`, `errorLine` (when not 0) marked;
  // built again only when the count or the marked line changes, which most
  // keys leave as they were.
  function gutterOf(element) {
    let state = '';
    return (count, errorLine = 0) => {
      const now = `${count}:${errorLine}`;
      if (now === state) return;
      state = now;
      let html = '';
      for (let line = 1; line <= count; ++line) {
        html += line === errorLine ? `<span class="error-line">${line}</span>\n` : `${line}\n`;
      }
      element.innerHTML = html;
      // Its width set here, not by its text, which the browser would then
      // measure again at every key.
      element.style.setProperty('--digits', String(count).length);
    };
  }

  const renderGutter = gutterOf(elements.gutter);
  const renderOutputGutter = gutterOf(elements.outputGutter);

  // ---- panes of lines, redrawn a line at a time ----

  // The node of a coloured run: a text node in the text's own colour, else a
  // span of its colour, inside a <mark> when marked.
  function runNode(run) {
    let node = document.createTextNode(run.text);
    if (run.colour) {
      const span = document.createElement('span');
      span.className = run.colour;
      span.append(node);
      node = span;
    }
    if (run.marked) {
      const mark = document.createElement('mark');
      mark.className = 'error-mark';
      mark.append(node);
      node = mark;
    }
    return node;
  }

  // The text node inside `node`, the node of a run.
  function runText(node) {
    while (node.nodeType !== Node.TEXT_NODE) node = node.firstChild;
    return node;
  }

  const sameKind = (a, b) => a.colour === b.colour && a.marked === b.marked;
  const sameRun = (a, b) => a.text === b.text && sameKind(a, b);

  function sameLine(a, b) {
    if (a === b) return true; // a line a key left alone
    if (a.length !== b.length) return false;
    for (let index = 0; index < a.length; ++index) if (!sameRun(a[index], b[index])) return false;
    return true;
  }

  // The nodes of `runs` in a fragment: a line may hold more runs than a call
  // takes arguments, so they are not spread into one.
  function runNodes(runs) {
    const fragment = document.createDocumentFragment();
    for (const run of runs) fragment.append(runNode(run));
    return fragment;
  }

  function lineElement(runs) {
    const element = document.createElement('div');
    element.append(runNodes(runs));
    return element;
  }

  // Shows the line `runs` in `element`, which shows `old`: when the runs keep
  // their colours and count (a name typed into, a letter taken back), only
  // the text of those that changed, which the browser lays out again with
  // the rest of the line kept as it was.
  function redrawLine(element, old, runs) {
    if (runs.length !== old.length || !runs.every((run, index) => sameKind(run, old[index]))) {
      element.replaceChildren(runNodes(runs));
      return;
    }
    for (let index = 0; index < runs.length; ++index) {
      if (runs[index].text !== old[index].text) runText(element.childNodes[index]).data = runs[index].text;
    }
  }

  // How many items `now` and `old` share at their start (`prefix`) and, in
  // what is left, at their end (`suffix`), compared by `same`.
  function commonEnds(now, old, same) {
    const shortest = Math.min(now.length, old.length);
    let prefix = 0;
    while (prefix < shortest && same(now[prefix], old[prefix])) ++prefix;
    let suffix = 0;
    while (suffix < shortest - prefix && same(now[now.length - 1 - suffix], old[old.length - 1 - suffix])) {
      ++suffix;
    }
    return { prefix, suffix };
  }

  // Shows `lines` (runs, a line each with its newline) in `container`, whose
  // `view` ({lines, elements}, one element a line) holds what it shows now:
  // redraws only the lines between those the same at both ends. A key
  // changes one line or a few, and the browser lays out those only.
  function redrawLines(container, view, lines) {
    const old = view.lines;
    const { prefix, suffix } = commonEnds(lines, old, sameLine);
    const changed = lines.slice(prefix, lines.length - suffix);
    const replaced = view.elements.slice(prefix, old.length - suffix);
    if (changed.length === replaced.length) {
      for (const [index, runs] of changed.entries()) redrawLine(replaced[index], old[prefix + index], runs);
    } else {
      const added = changed.map(lineElement);
      for (const element of replaced) element.remove();
      const next = view.elements[old.length - suffix] ?? null;
      const fragment = document.createDocumentFragment();
      for (const element of added) fragment.append(element);
      if (view.insert) view.insert(fragment, next);
      else container.insertBefore(fragment, next);
      view.elements = view.elements.slice(0, prefix).concat(added, view.elements.slice(old.length - suffix));
      view.regroup?.();
    }
    view.lines = lines;
  }

  // The coloured lines of `text`, each with its newline; `tokens` as
  // highlightLines takes them.
  function colouredLines(text, markOffset = -1, tokens = undefined) {
    const lines = highlightLines(text, markOffset, tokens);
    if (text.endsWith('\n')) lines.pop();
    const last = text.endsWith('\n') ? lines.length : lines.length - 1;
    for (let index = 0; index < last; ++index) addRun(lines[index], '', false, '\n');
    return lines;
  }

  // ---- the source pane ----

  // The lines the pane shows, and the text and tokens it last coloured
  // (`marked`: with an error's mark): a key scans again only the tokens
  // around its edit, and colours again only the lines they touch.
  //
  // Its lines come in blocks of about SOURCE_BLOCK_LINES, each laid out only
  // on screen (content-visibility): the pane's layout after a key then walks
  // a block for every SOURCE_BLOCK_LINES lines, not every line. Lines go
  // into the block of the line they come before (the last block at the end);
  // a block emptied goes, and one grown to twice the size is split.
  const SOURCE_BLOCK_LINES = 50;
  const sourceView = {
    lines: [], elements: [], text: null, tokens: [], marked: false,
    insert(fragment, next) {
      const block = next ? next.parentNode : elements.sourceView.lastElementChild ?? sourceBlock();
      block.insertBefore(fragment, next);
    },
    regroup: regroupSourceBlocks,
  };

  function sourceBlock(before = null) {
    const block = document.createElement('div');
    block.className = 'block';
    elements.sourceView.insertBefore(block, before);
    return block;
  }

  // Splits a block grown to twice SOURCE_BLOCK_LINES lines (its first lines
  // into blocks of their own before it), drops one left
  // empty, and sets each block's count of lines, which gives it its height
  // while off screen.
  function regroupSourceBlocks() {
    for (let block = elements.sourceView.firstElementChild; block;) {
      const next = block.nextElementSibling;
      let count = block.childElementCount;
      if (count === 0) {
        block.remove();
      } else {
        while (count >= 2 * SOURCE_BLOCK_LINES) {
          const moved = document.createRange();
          moved.setStartBefore(block.firstElementChild);
          moved.setEndAfter(block.children[SOURCE_BLOCK_LINES - 1]);
          const front = sourceBlock(block);
          front.append(moved.extractContents());
          setBlockLines(front, SOURCE_BLOCK_LINES);
          count -= SOURCE_BLOCK_LINES;
        }
        setBlockLines(block, count);
      }
      block = next;
    }
  }

  function setBlockLines(block, count) {
    if (block.blockLines === count) return;
    block.blockLines = count;
    block.style.setProperty('--lines', count);
  }

  function sourceLines(text, markOffset) {
    const old = sourceView;
    let lines;
    if (old.text === null) {
      old.tokens = tokenize(text);
      lines = colouredLines(text, markOffset, old.tokens);
    } else {
      const edit = editBetween(old.text, text);
      const rescanned = rescan(old.tokens, edit, text);
      old.tokens = rescanned.tokens;
      if (markOffset >= 0 || old.marked) {
        lines = colouredLines(text, markOffset, old.tokens);
      } else {
        let { first, removed, lines: changed } = relines(edit, text, rescanned);
        if (first + removed > old.lines.length) {
          // The empty line after the final newline, which the pane leaves out.
          removed -= 1;
          changed = changed.slice(0, -1);
        }
        for (const runs of changed) addRun(runs, '', false, '\n');
        lines = old.lines.slice(0, first).concat(changed, old.lines.slice(first + removed));
      }
    }
    old.text = text;
    old.marked = markOffset >= 0;
    return lines;
  }

  function renderSource(source, error) {
    const placed = error && error.line;
    const markOffset = placed ? offsetOf(source, error.line, error.column) : -1;
    // The text area shows a last, empty line after a final newline: so does the pane.
    const lines = sourceLines(`${source}\n`, markOffset);
    redrawLines(elements.sourceView, sourceView, lines);
    renderGutter(lines.length, placed ? error.line : 0);
  }

  // The time of the expansion, in a box of a size of its own: a key that
  // changes the time has the browser lay out the box, not the page around it.
  const timing = document.createElement('span');
  timing.id = 'timing';

  // The type and derive of the output the pane shows, once it shows one.
  let shownOutput = null;

  // Shows `outcome`, the module's answer for `derive`: the output, or the
  // error in the message area while the pane keeps the last good output,
  // marked stale. Gives the error ({line, column, message}; no line for an
  // abort), or null.
  function showOutcome(outcome, derive, millis) {
    const message = elements.message;
    if (outcome.outcome === 'generated') {
      showOutput(outcome.text);
      shownOutput = { name: outcome.name, derive };
      showStale(false);
      if (message.className !== 'ok') {
        message.className = 'ok';
        message.replaceChildren('Expanded in this page in ', timing);
        elements.messageNote.hidden = true;
      }
      timing.textContent = `${millis.toFixed(1)} ms`;
      return null;
    }
    showStale(true);
    message.className = 'error';
    // The compiler's own refusal, not the derive's message: say so.
    elements.messageNote.hidden = outcome.outcome !== 'rejected';
    if (outcome.outcome === 'aborted' || outcome.outcome === 'stopped') {
      message.textContent = outcome.outcome === 'aborted' ? `The derive aborted: ${outcome.message}` : outcome.message;
      return { message: message.textContent };
    }
    const { line, column } = outcome;
    const place = document.createElement('button');
    place.type = 'button';
    place.className = 'at';
    place.title = 'Put the caret there';
    place.textContent = `${line}:${column}`;
    place.addEventListener('click', () => moveCaretTo(line, column));
    message.replaceChildren(place, `: error: ${outcome.message}`);
    return { line, column, message: outcome.message };
  }

  // What the stale banner says while shown (null: hidden).
  let staleSays = null;

  function showStale(stale) {
    const pane = elements.outputPane;
    if (!stale) {
      if (staleSays !== null) {
        elements.stale.hidden = true;
        pane.classList.remove('stale');
        staleSays = null;
      }
      return;
    }
    const says = shownOutput ? `${shownOutput.name}:${shownOutput.derive}` : '';
    if (says === staleSays) return;
    staleSays = says;
    const code = (text) => {
      const element = document.createElement('code');
      element.textContent = text;
      return element;
    };
    if (!shownOutput) {
      elements.stale.textContent = 'No output yet: your type has an error; fix it to see what the derive writes.';
    } else {
      const { name, derive } = shownOutput;
      elements.stale.replaceChildren(
        'Out of date: the last good output, ', ...(name ? ['for ', code(name), ' '] : []), 'with ',
        code(derive), '. Your type has an error since; fix it to update the output.');
    }
    elements.stale.hidden = false;
    pane.classList.add('stale');
  }

  // Tells a screen reader of an error, and of its fix, once typing pauses;
  // a key that leaves the outcome as it was says nothing.
  let announced = 'ok';
  let announceTimer = 0;

  function announceLater(error) {
    const state = !error ? 'ok'
      : error.line ? `Error at line ${error.line}, column ${error.column}: ${error.message}`
        : `Error: ${error.message}`;
    clearTimeout(announceTimer);
    if (state === announced) return;
    announceTimer = setTimeout(() => {
      announced = state;
      elements.announcer.textContent = error
        ? `${state}. The output pane shows the last good output.`
        : 'The input expands again: the output is up to date.';
    }, ANNOUNCE_AFTER_MS);
  }

  // ---- the output: laid out and coloured only where it is seen ----

  const LINE_HEIGHT = 20; // px, as the stylesheet sets it for code
  const PADDING = 10; // px above the first line
  // Lines a block: a key recolours the visible blocks it changed, whole.
  const BLOCK_LINES = 10;

  // The output's lines, each with its newline but the last, and its blocks of
  // lines: {element, text, first line, lines, view}, `view` the coloured
  // lines the block shows ({lines, elements, text}), else null while it shows
  // its text plain.
  let outputLines = [];
  let outputBlocks = [];
  // The output pane's scroll offset and height, as its scroll and resize
  // events last told them: read there, not after a change of the page,
  // where reading them would make the browser lay the page out at once.
  const outputView = { top: 0, height: 0 };

  function newBlock(lines, first) {
    const element = document.createElement('div');
    element.className = 'block';
    element.style.setProperty('--lines', lines.length);
    const text = lines.join('');
    element.textContent = text;
    setBlockColumns(element, text);
    return { element, text, first, lines: lines.length, view: null };
  }

  // A block's width is its longest line's, so that the pane scrolls to the
  // end of it: the browser takes no overflow out of a block it contains, and
  // measures none of one off screen. Counted in characters of the monospace
  // font, which is exact for the derive's output but for wide characters.
  function setBlockColumns(element, text) {
    let columns = 0;
    for (const line of text.split('\n')) columns = Math.max(columns, line.length);
    element.style.setProperty('--columns', columns);
  }


  // Puts `text` into the output pane as blocks of plain text, which the browser
  // lays out only once they scroll into view (content-visibility), and colours
  // those on screen: a long output costs little more than its visible part.
  // The blocks whose text a key leaves alone stay, coloured and laid out: when
  // the count of lines holds, every block in its place; else those before and
  // after the lines that changed.
  function showOutput(text) {
    const lines = text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
    const old = outputLines;
    const shift = lines.length - old.length;
    let head = outputBlocks; // kept in place, their text compared
    let tail = []; // kept, moved by `shift` lines
    if (shift !== 0) {
      const { prefix, suffix } = commonEnds(lines, old, (a, b) => a === b);
      // The blocks on either side of the change are built again too, so that
      // the change's new blocks stay whole ones and do not splinter.
      head = outputBlocks.filter((block) => block.first + block.lines <= prefix).slice(0, -1);
      tail = outputBlocks.filter((block) => block.first >= old.length - suffix).slice(1);
    }
    for (const block of head) {
      const now = lines.slice(block.first, block.first + block.lines).join('');
      if (now !== block.text) {
        block.text = now;
        setBlockColumns(block.element, now);
        if (!block.view) block.element.textContent = now; // else recoloured below, or made plain
      }
    }
    const from = head.length ? head.at(-1).first + head.at(-1).lines : 0;
    const to = tail.length ? tail[0].first + shift : lines.length;
    const middle = [];
    for (let first = from; first < to; first += BLOCK_LINES) {
      middle.push(newBlock(lines.slice(first, Math.min(first + BLOCK_LINES, to)), first));
    }
    if (shift !== 0 || middle.length) {
      const kept = new Set([...head, ...tail]);
      for (const block of outputBlocks) if (!kept.has(block)) block.element.remove();
      const next = tail.length ? tail[0].element : null;
      for (const block of middle) elements.output.insertBefore(block.element, next);
      for (const block of tail) block.first += shift;
      outputBlocks = [...head, ...middle, ...tail];
    }
    outputLines = lines;
    renderOutputGutter(lines.length);
    colourVisibleOutput();
  }

  function colourVisibleOutput() {
    const top = outputView.top - PADDING;
    const bottom = top + outputView.height;
    for (const block of outputBlocks) {
      const blockTop = block.first * LINE_HEIGHT;
      const visible = blockTop < bottom && blockTop + block.lines * LINE_HEIGHT > top;
      if (visible && block.view?.text !== block.text) {
        if (!block.view) {
          block.element.textContent = '';
          block.view = { lines: [], elements: [], text: '' };
        }
        redrawLines(block.element, block.view, colouredLines(block.text));
        block.view.text = block.text;
      } else if (!visible && block.view && block.view.text !== block.text) {
        block.view = null;
        block.element.textContent = block.text;
      }
    }
  }

  function noteOutputView() {
    outputView.top = elements.output.scrollTop;
    outputView.height = elements.output.clientHeight;
    elements.outputGutter.scrollTop = outputView.top;
  }

  // Selects the output's text and nothing else of the page.
  function selectOutput() {
    const range = document.createRange();
    range.selectNodeContents(elements.output);
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  function syncScroll() {
    const { sourceView: view, source: area } = elements;
    view.scrollTop = area.scrollTop;
    view.scrollLeft = area.scrollLeft;
    elements.gutter.scrollTop = area.scrollTop;
    // Scrolled further than the lines on screen are wide: the pane's end is
    // made as wide as the text area's text, past the lines laid out.
    if (view.scrollLeft !== area.scrollLeft) {
      view.style.setProperty('--text-width', `${area.scrollWidth}px`);
      view.scrollLeft = area.scrollLeft;
    }
  }

  function moveCaretTo(line, column) {
    const offset = offsetOf(elements.source.value, line, column);
    elements.source.focus();
    elements.source.setSelectionRange(offset, offset);
  }

  // ---- editing keys ----

  // Replaces text[start, end) of the editor with `text` as one step of its
  // undo history, then selects [selectStart, selectEnd).
  function replaceRange(start, end, text, selectStart, selectEnd = selectStart) {
    const area = elements.source;
    area.setSelectionRange(start, end);
    if (text !== '' || start !== end) {
      edits.alone = true;
      const done = text === ''
        ? document.execCommand('delete')
        : document.execCommand('insertText', false, text);
      if (!done) {
        area.setRangeText(text, start, end, 'end');
        area.dispatchEvent(new InputEvent('input', { inputType: 'insertText' }));
      }
    }
    area.setSelectionRange(selectStart, selectEnd);
  }

  const lineStartOf = (text, offset) => text.lastIndexOf('\n', offset - 1) + 1;

  // The lines the selection touches, [first, end): a selection that ends
  // at the start of a line leaves that line out.
  function selectedLines(text, start, end) {
    const last = end > start && text[end - 1] === '\n' ? end - 1 : end;
    const newline = text.indexOf('\n', last);
    return { first: lineStartOf(text, start), end: newline < 0 ? text.length : newline };
  }

  // Tab: spaces to the next stop at the caret; a selection's lines indented.
  function indent() {
    const { value: text, selectionStart: start, selectionEnd: end } = elements.source;
    if (start === end) {
      const spaces = INDENT.slice((start - lineStartOf(text, start)) % INDENT.length);
      replaceRange(start, end, spaces, start + spaces.length);
      return;
    }
    shiftLines(text, start, end, (line) => (line === '' ? line : INDENT + line));
  }

  // Shift+Tab: the lines of the caret or the selection outdented by a stop.
  function outdent() {
    const { value: text, selectionStart: start, selectionEnd: end } = elements.source;
    shiftLines(text, start, end, (line) => {
      const spaces = /^ {0,4}/.exec(line)[0].length;
      return line.slice(line.startsWith('\t') ? 1 : spaces);
    });
  }

  // Changes each line the selection touches by `change`, keeping the
  // selection on the same text.
  function shiftLines(text, start, end, change) {
    const lines = selectedLines(text, start, end);
    const old = text.slice(lines.first, lines.end).split('\n');
    const now = old.map(change);
    if (now.every((line, index) => line === old[index])) return;
    const firstShift = now[0].length - old[0].length;
    const shift = now.join('\n').length - (lines.end - lines.first);
    const selectStart = Math.max(lines.first, start + firstShift);
    replaceRange(lines.first, lines.end, now.join('\n'), selectStart,
      start === end ? selectStart : Math.max(selectStart, end + shift));
  }

  // Enter: the new line indented as the caret's is, one stop more after an
  // opening `{`, `(` or `[`; before its closing one, that goes on a line of
  // its own.
  function newline() {
    const { value: text, selectionStart: start, selectionEnd: end } = elements.source;
    const before = text.slice(lineStartOf(text, start), start);
    const indentation = /^[ \t]*/.exec(before)[0];
    const opener = /[{([]\s*$/.exec(before);
    let insert = `\n${indentation}${opener ? INDENT : ''}`;
    const caret = start + insert.length;
    const closer = opener && { '{': '}', '(': ')', '[': ']' }[opener[0][0]];
    if (closer && text.slice(end).replace(/^[ \t]*/, '').startsWith(closer)) insert += `\n${indentation}`;
    replaceRange(start, end, insert, caret);
  }

  // ---- the editor's undo ----

  // Chromium groups typed characters into one step of a text area's undo
  // only while nothing else in the document changes, and the page redraws
  // its panes at every key: the browser's undo would take back a character
  // at a time. The editor keeps its own history instead: typing grouped by
  // words, each step an edit ({start, removed, inserted}) with the derive
  // before and after it, so that a replacement by the page (an example, a
  // link) comes back, undone or redone, with its own derive.
  const UNDO_STEPS = 1000;
  const edits = {
    undo: [],
    redo: [],
    text: '', // the editor's text as the history last saw it
    alone: false, // the next edit is a step of its own (an editing key's)
  };

  // Characters compared at a time by editBetween, as slices, before it
  // compares one by one: a key's edit in 100 KB of text is then found in a
  // twentieth of the time.
  const COMPARED_AT_ONCE = 512;

  // What changed from `old` to `now`: the span between their common ends.
  function editBetween(old, now) {
    const shortest = Math.min(old.length, now.length);
    const step = COMPARED_AT_ONCE;
    let start = 0;
    while (start + step <= shortest && old.slice(start, start + step) === now.slice(start, start + step)) start += step;
    while (start < shortest && old.charCodeAt(start) === now.charCodeAt(start)) ++start;
    const most = shortest - start;
    let end = 0;
    while (end + step <= most &&
      old.slice(old.length - end - step, old.length - end) === now.slice(now.length - end - step, now.length - end)) {
      end += step;
    }
    while (end < most && old.charCodeAt(old.length - 1 - end) === now.charCodeAt(now.length - 1 - end)) ++end;
    return { start, removed: old.slice(start, old.length - end), inserted: now.slice(start, now.length - end) };
  }

  // How an input event's edit may join the step before it: typing, Backspace
  // and Delete each run on within a word; a composition within itself.
  const JOINS = {
    insertText: 'typing',
    deleteContentBackward: 'backspace',
    deleteContentForward: 'delete',
    insertCompositionText: 'composing',
  };

  const startsWord = (before, after) => /\s$/.test(before) && /^\S/.test(after);

  // Whether `edit`, of the kind `joins`, runs on from `last` (and so joins it).
  function runsOn(last, edit, joins) {
    if (!last || last.joins !== joins || !joins) return false;
    switch (joins) {
      case 'typing':
        return edit.removed === '' && edit.start === last.start + last.inserted.length &&
          !startsWord(last.inserted, edit.inserted);
      case 'backspace':
        return edit.inserted === '' && last.inserted === '' && edit.start + edit.removed.length === last.start &&
          !startsWord(edit.removed, last.removed);
      case 'delete':
        return edit.inserted === '' && last.inserted === '' && edit.start === last.start &&
          !startsWord(last.removed, edit.removed);
      default: // a composition rewrites its own text
        return edit.start >= last.start && edit.start + edit.removed.length <= last.start + last.inserted.length;
    }
  }

  function join(last, edit) {
    if (last.joins === 'backspace') {
      last.start = edit.start;
      last.removed = edit.removed + last.removed;
    } else if (last.joins === 'delete') {
      last.removed += edit.removed;
    } else {
      const at = edit.start - last.start;
      last.inserted = last.inserted.slice(0, at) + edit.inserted + last.inserted.slice(at + edit.removed.length);
    }
  }

  // Notes the change of the editor's text since the history last saw it, by
  // an input event of `inputType` (none: the page's own), and the derives
  // around it.
  function noteEdit(inputType, deriveBefore = selectedDerive(), deriveAfter = deriveBefore) {
    const now = elements.source.value;
    if (now === edits.text && deriveBefore === deriveAfter) return;
    const edit = editBetween(edits.text, now);
    edits.text = now;
    const joins = edits.alone || deriveBefore !== deriveAfter ? null : JOINS[inputType] ?? null;
    edits.alone = false;
    edits.redo = [];
    const last = edits.undo.at(-1);
    if (runsOn(last, edit, joins)) {
      join(last, edit);
      return;
    }
    edits.undo.push({ ...edit, joins, deriveBefore, deriveAfter });
    if (edits.undo.length > UNDO_STEPS) edits.undo.shift();
  }

  // Takes back the last step (`undo`), or puts back the last taken back.
  function stepHistory(undo) {
    const step = (undo ? edits.undo : edits.redo).pop();
    if (!step) return;
    (undo ? edits.redo : edits.undo).push(step);
    const [from, to] = undo ? [step.inserted, step.removed] : [step.removed, step.inserted];
    const area = elements.source;
    area.setRangeText(to, step.start, step.start + from.length, 'end');
    edits.text = area.value;
    area.setSelectionRange(step.start + to.length, step.start + to.length);
    const derive = undo ? step.deriveBefore : step.deriveAfter;
    if (step.deriveBefore !== step.deriveAfter) selectDerive(derive);
    if (page.kept && page.kept.source === area.value && page.kept.derive === selectedDerive()) {
      page.kept = null; // what the notice would bring back is back
      hideNotice();
    }
    update();
    saveSoon();
  }

  // ---- the Bytes view ----

  // A value of the root type, its bytes and its layout, from the format model
  // in the worker: the value box encodes, the hex box decodes, whichever was
  // edited last; until the value is edited it is the type's sample. Of a
  // long value, the worker decodes all and the page shows its first bytes
  // and SHOWN_PARTS parts, and of the layouts the first types and the first
  // parts of each (core_worker.js). While the editor is typed into, the view
  // waits for a pause of BYTES_AFTER_MS, and for being on screen: an answer
  // for a long type lays out thousands of nodes, which would hold up the
  // next key.
  const SHOWN_PARTS = 500;
  const BYTES_AFTER_MS = 150;
  const bytesView = {
    timer: 0, // the pause's timer
    onScreen: true, // the view is on screen (else it asks once it is)
    owed: false, // it is to ask once on screen
    shownTree: null, // the tree and the layouts shown, as text
    shownLayouts: null,
    typeEdited: false, // the type box holds what the user typed
    valueEdited: false, // else the value box shows the type's sample
    from: 'value', // the box the bytes come from: 'value' or 'hex'
    parts: [], // the tree's lines: {begin, end, element}
    cells: [], // the hex view's byte elements, by offset
    lit: [], // the elements lit by a hover or the arrow keys
    current: -1, // the part the arrow keys lit last
    byte: -1, // the byte the hex view's arrow keys are on (its cursor), else -1
  };

  function selectedSetting() {
    return document.querySelector('input[name="setting"]:checked').value;
  }

  // The editor's types changed: the view asks for them once typing pauses,
  // when on screen.
  function requestBytesSoon() {
    elements.bytesMessage.dataset.busy = 'true';
    clearTimeout(bytesView.timer);
    bytesView.timer = setTimeout(() => {
      bytesView.timer = 0;
      if (bytesView.onScreen) requestBytes();
      else bytesView.owed = true;
    }, BYTES_AFTER_MS);
  }

  function bytesSeen([entry]) {
    bytesView.onScreen = entry.isIntersecting;
    if (!bytesView.onScreen || !bytesView.owed) return;
    bytesView.owed = false;
    requestBytes();
  }

  const bytesWaiting = () => core.channels.inspect.running || bytesView.timer || bytesView.owed;

  // Asks the worker for what the Bytes view shows of the editor's types: of
  // the root type in the type box when the user typed one, else of the one
  // the core picks (the first struct or enum, instantiated by default).
  function requestBytes() {
    clearTimeout(bytesView.timer);
    bytesView.timer = 0;
    bytesView.owed = false;
    elements.bytesMessage.dataset.busy = 'true';
    const fromHex = bytesView.from === 'hex';
    const command = fromHex ? 'decode' : bytesView.valueEdited ? 'encode' : 'sample';
    const input = fromHex ? elements.bytesHex.value : elements.bytesValue.value;
    const type = bytesView.typeEdited ? elements.bytesType.value.trim() : '';
    requestOf('inspect', {
      inspect: { command, setting: selectedSetting(), type, source: elements.source.value, input },
    });
  }

  // The root types the core offers, in the type box's list; the one it
  // picked in the box, unless the user typed one. Gives whether the view
  // asked again: a value typed (or bytes pasted) for another root type is
  // the new one's sample instead.
  function showRoots({ inspect }, { type, roots }) {
    const known = Array.from(elements.bytesRoots.options, (option) => option.value);
    if (roots.length !== known.length || roots.some((root, index) => root !== known[index])) {
      elements.bytesRoots.replaceChildren(...roots.map((root) => new Option(root, root)));
    }
    if (bytesView.typeEdited || type === elements.bytesType.value) return false;
    elements.bytesType.value = type;
    if (inspect.command === 'sample') return false;
    bytesView.valueEdited = false;
    bytesView.from = 'value';
    requestBytes();
    return true;
  }

  const spacedHex = (hex) => hex.replace(/(..)(?!$)/g, '$1 ');

  function tellBytes(className, text) {
    elements.bytesMessage.className = className;
    elements.bytesMessage.textContent = text;
  }

  // Shows the worker's answer to a Bytes view request.
  function showBytes(request, { outcome }) {
    const { inspect } = request;
    if (outcome.roots && showRoots(request, outcome)) return;
    if (!bytesWaiting()) delete elements.bytesMessage.dataset.busy;
    if (outcome.outcome !== 'value') {
      const where = outcome.line ? `${outcome.line}:${outcome.column}: ` : '';
      const what = outcome.outcome === 'invalid' ? `the value does not fit \`${outcome.type}\`: ` : '';
      tellBytes('error', `${where}${what}${outcome.message}`);
      return;
    }
    const { failure, read, total, value } = outcome;
    const printed = typeof value === 'string';
    const hexPrinted = typeof outcome.hex === 'string';
    if (inspect.command !== 'decode') elements.bytesHex.value = hexPrinted ? spacedHex(outcome.hex) : '';
    if (printed && (inspect.command === 'sample' || (inspect.command === 'decode' && !failure))) {
      elements.bytesValue.value = value.trimEnd();
    }
    // An answer like the one shown (a key that changed nothing of the
    // types) leaves the view's nodes as they are.
    const tree = `${outcome.tree}\n${outcome.shown}\n${outcome.total}\n${JSON.stringify(outcome.failure)}\n${outcome.read}`;
    if (tree !== bytesView.shownTree) {
      bytesView.shownTree = tree;
      showParts(outcome.tree);
      showHex(outcome.shown, outcome.total, outcome.failure, outcome.read);
    }
    const layouts = JSON.stringify([outcome.layouts, outcome.moreTypes]);
    if (layouts !== bytesView.shownLayouts) {
      bytesView.shownLayouts = layouts;
      showLayouts(outcome.layouts, outcome.moreTypes);
    }
    if (failure) {
      tellBytes('error', `error at byte ${failure.offset}: ${failure.message} (reading ${failure.path})`);
    } else {
      const left = total > read ? `; ${total - read} bytes left over after the value, from byte ${read}` : '';
      const long = printed ? '' : `; the value, ${value.length} characters long, is not put in the value box`;
      const longHex = inspect.command === 'decode' || hexPrinted ? '' : '; the bytes are not put in the hex box';
      tellBytes('ok', `${read} bytes under the ${inspect.setting} setting${left}${long}${longHex}`);
    }
  }

  // The tree's lines, each with the range its comment gives (`// 4..32,
  // length 4..12`) and the range of its head (a length, a variant index).
  function showParts(tree) {
    const lines = tree.trimEnd().split('\n');
    const parts = [];
    const shown = [];
    for (const line of lines.slice(0, SHOWN_PARTS)) {
      const element = document.createElement('div');
      element.textContent = line;
      const range = /\/\/ (\d+)\.\.(\d+)(?:, (?:length|variant index) (\d+)\.\.(\d+))?/.exec(line);
      if (range) {
        const [begin, end, headBegin, headEnd] = range.slice(1).map((n) => (n === undefined ? -1 : Number(n)));
        element.dataset.part = String(parts.length);
        parts.push({ begin, end, headBegin, headEnd, element });
      }
      shown.push(element);
    }
    if (lines.length > SHOWN_PARTS) shown.push(document.createTextNode(`… ${lines.length - SHOWN_PARTS} more lines`));
    elements.bytesTree.replaceChildren(...shown);
    bytesView.parts = parts;
  }

  // The bytes, 16 a line after their offset; heads (lengths, variant
  // indices) coloured, the byte a decode failed at marked. A line an
  // element, which the browser lays out only on screen.
  function showHex(hex, total, failure, read) {
    const heads = new Set();
    for (const part of bytesView.parts) for (let i = part.headBegin; i < part.headEnd; ++i) heads.add(i);
    const shown = [];
    const cells = [];
    const count = hex.length / 2;
    let line = null;
    const newLine = (text) => {
      line = document.createElement('div');
      line.append(text);
      shown.push(line);
    };
    for (let offset = 0; offset < count; ++offset) {
      if (offset % 16 === 0) newLine(offset.toString(16).padStart(6, '0'));
      const cell = document.createElement('span');
      cell.textContent = hex.substr(offset * 2, 2);
      cell.dataset.offset = String(offset);
      if (heads.has(offset)) cell.className = 'head';
      if (failure && offset === failure.offset) cell.className = 'failed';
      else if (offset >= read) cell.title = 'left over after the value';
      line.append(' ', cell);
      cells.push(cell);
    }
    if (failure && failure.offset >= count) {
      // Past the bytes there are: where the missing ones would be.
      const missing = Object.assign(document.createElement('span'), { className: 'failed', textContent: '··' });
      missing.dataset.offset = String(failure.offset);
      if (!line) newLine(count.toString(16).padStart(6, '0'));
      line.append(' ', missing);
    }
    if (total > count) newLine(`… ${total - count} more bytes`);
    elements.bytesHexView.replaceChildren(...shown);
    bytesView.cells = cells;
    if (bytesView.byte >= 0) moveByte(Math.min(bytesView.byte, cells.length - 1));
  }

  // Puts the hex view's cursor on the byte at `offset` (none for -1),
  // lights its innermost part as a hover does, and says where it is.
  function moveByte(offset) {
    bytesView.cells[bytesView.byte]?.classList.remove('at');
    bytesView.byte = offset;
    const cell = bytesView.cells[offset];
    if (!cell) {
      bytesView.byte = -1;
      lightPart(null);
      return;
    }
    cell.classList.add('at');
    const part = partAt(offset);
    lightPart(part);
    cell.scrollIntoView({ block: 'nearest' });
    const where = part ? `, in ${part.element.textContent.trim()}` : ', in no part';
    elements.bytesHexWhere.textContent = `Byte ${offset} of ${bytesView.cells.length}: ${cell.textContent}${where}`;
  }

  function cellOf(tag, text, scope) {
    const cell = document.createElement(tag);
    cell.textContent = text;
    if (scope) cell.scope = scope;
    return cell;
  }

  const sizeText = (size) => (size === undefined ? 'variable' : `${size} byte${size === 1 ? '' : 's'}`);

  // A table a type: its parts in the order of their bytes, the index each
  // variant is written as beside its discriminant.
  function showLayouts(layouts, moreTypes) {
    const tables = layouts.map((layout) => {
      const table = document.createElement('table');
      table.createCaption().textContent = `${layout.name} (${layout.enum ? 'enum' : 'struct'}, ${sizeText(layout.size)})`;
      table.createTHead().append(rowOf(['Part', 'Type', 'Size'].map((text) => cellOf('th', text, 'col'))));
      const body = table.createTBody();
      for (const row of layout.rows) {
        const written = row.index === undefined ? sizeText(row.size)
          : `index ${row.index}${row.discriminant ? ` (discriminant ${row.discriminant})` : ''}`;
        body.append(rowOf([cellOf('th', row.part, 'row'), cellOf('td', row.type), cellOf('td', written)]));
      }
      if (layout.more) {
        const more = cellOf('td', `… ${layout.more} more parts`);
        more.colSpan = 3;
        body.append(rowOf([more]));
      }
      return table;
    });
    if (moreTypes) tables.push(Object.assign(document.createElement('p'), { textContent: `… ${moreTypes} more types` }));
    elements.bytesLayout.replaceChildren(...tables);
  }

  function rowOf(cells) {
    const row = document.createElement('tr');
    row.append(...cells);
    return row;
  }

  // Lights a part's line and its bytes; none for null.
  function lightPart(part) {
    bytesView.current = part ? bytesView.parts.indexOf(part) : -1;
    for (const element of bytesView.lit) element.classList.remove('lit');
    bytesView.lit = [];
    if (!part) return;
    const lit = [part.element, ...bytesView.cells.slice(part.begin, part.end)];
    for (const element of lit) element.classList.add('lit');
    bytesView.lit = lit;
  }

  // The innermost part whose bytes hold `offset`.
  function partAt(offset) {
    let best = null;
    for (const part of bytesView.parts) {
      if (part.begin <= offset && offset < part.end && (!best || part.end - part.begin <= best.end - best.begin)) best = part;
    }
    return best;
  }

  // ---- the page's state and its handlers ----

  // What the page keeps between events, beside the panes' own views.
  const page = {
    // The input of the outcome both panes show ({source, derive, error}).
    shown: null,
    // Whether the address's fragment holds the editor's input.
    addressHoldsInput: false,
    // The user's own input that the page replaced (with an example, or a
    // link's input) since the user last typed: what the notice's button
    // brings back.
    kept: null,
    saveTimer: 0,
    // Whether the last key in the editor was Escape: a Tab then leaves it.
    escaped: false,
    copyStateTimer: 0,
  };

  // Shows the editor's input and has the worker expand it; the output comes
  // with its answer (showAnswer). Meanwhile the output pane says it is busy.
  function update() {
    const source = elements.source.value;
    const derive = selectedDerive();
    const shown = page.shown;
    const known = shown && shown.source === source && shown.derive === derive;
    requestExpansion(derive, source);
    requestBytesSoon();
    setBusy(true);
    renderSource(source, known ? shown.error : null);
    showExample(source);
    // The text area scrolls itself to the caret, and tells it by a scroll
    // event; in case the text's change moved it so without one, the
    // colouring under it follows at the next frame, whose layout this
    // shares, rather than now, which would lay the page out once more.
    requestAnimationFrame(syncScroll);
    if (page.addressHoldsInput) {
      history.replaceState(null, '', location.href.split('#')[0]);
      page.addressHoldsInput = false;
    }
    elements.linkState.textContent = '';
  }

  // Shows the worker's `answer` to `request`: in both panes when it is for
  // the editor's input; else (an input typed over since) its output only,
  // which keeps the pane moving while the worker catches up, and never its
  // error, whose place the text no longer has.
  function showAnswer(request, { outcome, millis }) {
    const current = request.source === elements.source.value && request.derive === selectedDerive();
    if (!current && outcome.outcome !== 'generated') return;
    const error = showOutcome(outcome, request.derive, millis);
    if (!current) return;
    page.shown = { source: request.source, derive: request.derive, error };
    if (error && error.line) renderSource(request.source, error);
    announceLater(error);
    setBusy(false);
    if (!document.body.dataset.ready) {
      document.body.dataset.ready = 'true';
      document.body.dataset.output = 'core';
      requestAnimationFrame(() => setTimeout(startBytesWorker)); // once the output is painted
    }
  }

  // Whether the output pane waits for the output of the editor's input.
  function setBusy(busy) {
    const value = String(busy);
    if (elements.output.getAttribute('aria-busy') !== value) elements.output.setAttribute('aria-busy', value);
  }

  // The list shows the example the editor holds, else "Your own type".
  function showExample(source) {
    const index = EXAMPLES.findIndex((example) => example.source === source);
    const value = index < 0 ? '' : String(index);
    if (elements.examples.value !== value) elements.examples.value = value;
  }

  // ---- kept input ----

  function saveNow() {
    clearTimeout(page.saveTimer);
    page.saveTimer = 0;
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify({ derive: selectedDerive(), source: elements.source.value }));
    } catch {
      // no storage, or full: the input stays in the page only
    }
  }

  // Saved off the key's path, and at once when the page goes away.
  function saveSoon() {
    clearTimeout(page.saveTimer);
    page.saveTimer = setTimeout(saveNow, SAVE_AFTER_MS);
  }

  function saveIfPending() {
    if (page.saveTimer) saveNow();
  }

  // ---- input the page puts in the editor ----

  // Puts `text` and `derive` in the editor in place of what it holds, as one
  // step of its undo history, focus left where it was (on the example list,
  // say, so that its arrow keys go on stepping through the examples).
  function setEditorInput({ source: text, derive }) {
    const area = elements.source;
    const deriveBefore = selectedDerive();
    selectDerive(derive);
    if (text !== area.value) {
      area.setRangeText(text, 0, area.value.length, 'start');
      area.scrollTop = 0;
      area.scrollLeft = 0;
    }
    noteEdit(null, deriveBefore, derive);
    update();
  }

  // Shows `input` in place of the editor's, undoably: the editor's undo
  // (Ctrl+Z) takes it back, and so does the notice's button, which `undo`
  // labels, beside `what` (nodes and text) says what came in.
  function replaceInput(input, what, undo, { save = true } = {}) {
    const before = { source: elements.source.value, derive: selectedDerive() };
    if (before.source === input.source && before.derive === input.derive) return;
    page.kept ??= before;
    setEditorInput(input);
    showNotice(what, undo);
    if (save) saveSoon();
  }

  function showNotice(what, undo) {
    elements.noticeText.replaceChildren(...what);
    elements.undoReplace.textContent = undo;
    elements.notice.hidden = false;
  }

  function hideNotice() {
    if (!elements.notice.hidden) elements.notice.hidden = true;
  }

  // ---- handlers ----

  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta']);

  const handlers = {
    // The notice's button: the kept input back.
    undoReplace() {
      if (!page.kept) return;
      const back = page.kept;
      page.kept = null;
      hideNotice();
      setEditorInput(back);
      elements.source.focus();
      saveSoon();
    },

    pickExample() {
      const example = EXAMPLES[Number(elements.examples.value)];
      if (!example) return;
      replaceInput(example, ['Showing the example “', example.name, '”.'], 'Undo');
    },

    editorInput(event) {
      noteEdit(event.inputType);
      page.kept = null; // typed over: the user's text is what the editor holds
      hideNotice();
      update();
      saveSoon();
    },

    // The browser's own undo and redo (its menu's, say) are the editor's.
    editorBeforeInput(event) {
      if (event.inputType !== 'historyUndo' && event.inputType !== 'historyRedo') return;
      if (!event.cancelable) return; // the browser's step then comes as an edit of its own
      event.preventDefault();
      stepHistory(event.inputType === 'historyUndo');
    },

    // Tab indents, Shift+Tab outdents, Enter keeps the indentation; Escape,
    // then Tab (or Shift+Tab), leaves the editor as Tab does elsewhere.
    editorKeydown(event) {
      if (MODIFIERS.has(event.key)) return; // Shift, on its way to Shift+Tab, keeps an Escape
      const leaving = page.escaped;
      page.escaped = event.key === 'Escape';
      if (event.isComposing) return;
      const key = event.key.toLowerCase();
      if ((event.ctrlKey || event.metaKey) && !event.altKey && (key === 'z' || key === 'y')) {
        event.preventDefault(); // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo
        stepHistory(key === 'z' && !event.shiftKey);
        return;
      }
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === 'Tab' && !leaving) {
        event.preventDefault();
        if (event.shiftKey) outdent();
        else indent();
      } else if (event.key === 'Enter' && !event.shiftKey) {
        event.preventDefault();
        newline();
      }
    },

    outputScrolled() {
      noteOutputView();
      colourVisibleOutput();
    },

    // Ctrl+A in the output selects the output, not the page.
    outputKeydown(event) {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a') {
        event.preventDefault();
        selectOutput();
      }
    },

    deriveChanged() {
      update();
      saveSoon();
    },

    // Copies the output, and says so; that it is out of date too, while it is.
    async copyOutput() {
      const text = outputLines.join('');
      if (!text) {
        tellCopy('Nothing to copy yet');
        return;
      }
      const copied = staleSays === null ? 'Copied' : 'Copied the last good output, out of date';
      try {
        await navigator.clipboard.writeText(text);
        tellCopy(copied);
      } catch {
        // No clipboard for the page (a file, an old browser): the selection's copy.
        selectOutput();
        tellCopy(document.execCommand('copy') ? copied : 'Selected: press Ctrl+C to copy');
      }
    },

    // A copy of a selection that runs to the output's end keeps the output's
    // final line break, which the browser leaves out of the selection's text.
    outputCopied(event) {
      const selection = getSelection();
      if (selection.rangeCount === 0 || !outputLines.at(-1)?.endsWith('\n')) return;
      const range = selection.getRangeAt(0);
      const rest = document.createRange();
      rest.setStart(range.endContainer, range.endOffset);
      rest.setEnd(elements.output, elements.output.childNodes.length);
      const text = selection.toString();
      if (rest.toString().trim() !== '' || text.endsWith('\n')) return;
      event.clipboardData.setData('text/plain', `${text}\n`);
      event.preventDefault();
    },

    async copyLink() {
      const link = addressOf(selectedDerive(), elements.source.value);
      history.replaceState(null, '', link);
      page.addressHoldsInput = true;
      try {
        await navigator.clipboard.writeText(link);
        elements.linkState.textContent = 'Link copied';
      } catch {
        elements.linkState.textContent = 'The address bar holds the link';
      }
    },

    // A link opened in the page already open: its input, undoably.
    addressChanged() {
      const input = readAddress();
      if (input && (input.source !== elements.source.value || input.derive !== selectedDerive())) {
        page.addressHoldsInput = false;
        replaceInput(input, ['Showing the type from the link.'], 'Undo', { save: false });
        page.addressHoldsInput = true;
      }
    },

    bytesTypeEdited() {
      bytesView.typeEdited = elements.bytesType.value.trim() !== '';
      bytesView.valueEdited = false; // a value of another type: its sample
      bytesView.from = 'value';
      requestBytes();
    },

    bytesValueEdited() {
      bytesView.valueEdited = elements.bytesValue.value.trim() !== ''; // emptied: the sample again
      bytesView.from = 'value';
      requestBytes();
    },

    bytesHexEdited() {
      bytesView.from = 'hex';
      requestBytes();
    },

    // Hovering (or focusing) a part lights its bytes, and a byte its part.
    bytesPointed(event) {
      const target = event.target instanceof Element ? event.target : null;
      const line = target?.closest('[data-part]');
      if (line) return lightPart(bytesView.parts[Number(line.dataset.part)]);
      const cell = target?.closest('[data-offset]');
      lightPart(cell ? partAt(Number(cell.dataset.offset)) : null);
    },

    // In the decoded tree, the arrow keys step through the parts as a hover does.
    bytesTreeKeydown(event) {
      const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
      const { parts, current } = bytesView;
      if (!step || !parts.length) return;
      event.preventDefault();
      const next = parts[Math.min(Math.max(current + step, 0), parts.length - 1)];
      lightPart(next);
      next.element.scrollIntoView({ block: 'nearest' });
    },

    // In the hex view, the arrow keys move a cursor byte by byte (up and
    // down a line of 16), Home and End to the first and last byte; the part
    // the byte is in lights as on a hover.
    bytesHexKeydown(event) {
      const count = bytesView.cells.length;
      const at = bytesView.byte;
      const to = { ArrowRight: at + 1, ArrowLeft: at - 1, ArrowDown: at + 16, ArrowUp: at - 16, Home: 0,
        End: count - 1 }[event.key];
      if (to === undefined || !count || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      moveByte(Math.min(Math.max(to, 0), count - 1));
    },

    bytesHexFocused() {
      if (bytesView.byte < 0 && bytesView.cells.length) moveByte(0);
    },

    visibilityChanged() {
      if (document.visibilityState === 'hidden') saveIfPending();
    },
  };

  function tellCopy(text) {
    elements.copyState.textContent = text;
    clearTimeout(page.copyStateTimer);
    page.copyStateTimer = setTimeout(() => { elements.copyState.textContent = ''; }, 4000);
  }

  function listen() {
    elements.undoReplace.addEventListener('click', handlers.undoReplace);
    elements.examples.addEventListener('change', handlers.pickExample);
    elements.source.addEventListener('input', handlers.editorInput);
    elements.source.addEventListener('beforeinput', handlers.editorBeforeInput);
    elements.source.addEventListener('scroll', syncScroll);
    elements.source.addEventListener('keydown', handlers.editorKeydown);
    elements.output.addEventListener('scroll', handlers.outputScrolled);
    new ResizeObserver(handlers.outputScrolled).observe(elements.output);
    elements.output.addEventListener('keydown', handlers.outputKeydown);
    elements.output.addEventListener('copy', handlers.outputCopied);
    for (const radio of document.querySelectorAll('input[name="derive"]')) {
      radio.addEventListener('change', handlers.deriveChanged);
    }
    elements.copyOutput.addEventListener('click', handlers.copyOutput);
    elements.copyLink.addEventListener('click', handlers.copyLink);
    elements.bytesType.addEventListener('input', handlers.bytesTypeEdited);
    elements.bytesValue.addEventListener('input', handlers.bytesValueEdited);
    elements.bytesHex.addEventListener('input', handlers.bytesHexEdited);
    for (const radio of document.querySelectorAll('input[name="setting"]')) {
      radio.addEventListener('change', requestBytes);
    }
    for (const view of [elements.bytesTree, elements.bytesHexView]) {
      view.addEventListener('mouseover', handlers.bytesPointed);
      view.addEventListener('mouseleave', () => lightPart(null));
    }
    elements.bytesTree.addEventListener('keydown', handlers.bytesTreeKeydown);
    elements.bytesTree.addEventListener('blur', () => lightPart(null));
    new IntersectionObserver(bytesSeen).observe(byId('bytes'));
    elements.bytesHexView.addEventListener('keydown', handlers.bytesHexKeydown);
    elements.bytesHexView.addEventListener('focus', handlers.bytesHexFocused);
    elements.bytesHexView.addEventListener('blur', () => moveByte(-1));
    window.addEventListener('hashchange', handlers.addressChanged);
    window.addEventListener('pagehide', saveIfPending);
    document.addEventListener('visibilitychange', handlers.visibilityChanged);
  }

  // The first input: a shared link wins over the saved input, which its
  // notice offers back.
  function showFirstInput() {
    const shared = readAddress();
    const saved = readSaved();
    const first = shared ?? saved ?? EXAMPLES[0];
    elements.source.value = first.source;
    edits.text = first.source;
    selectDerive(first.derive);
    update();
    if (!shared && !saved) showPrerendered();
    page.addressHoldsInput = shared !== null;
    if (shared && saved && (saved.source !== shared.source || saved.derive !== shared.derive)) {
      page.kept = saved;
      showNotice(['Showing the type from the link; yours is kept.'], 'Bring back your type');
    }
  }

  // A first visit's output, before the worker has started: what the build
  // wrote for the first example (kestrum_web.first.js), shown only while the
  // editor holds that example under its derive and nothing has come from the
  // worker; its answer, the same text, replaces it.
  function showPrerendered() {
    const first = typeof kestrumFirstOutput === 'object' ? kestrumFirstOutput : null;
    if (!first || page.shown || shownOutput) return;
    if (first.source !== elements.source.value || first.derive !== selectedDerive()) return;
    showOutput(first.outcome.text);
    shownOutput = { name: first.outcome.name, derive: first.derive };
    elements.message.textContent =
      'Loading the derive… The output shown is the one the build wrote for this example.';
    document.body.dataset.output = 'prerendered';
  }

  function start() {
    for (const [index, example] of EXAMPLES.entries()) {
      elements.examples.add(new Option(example.name, String(index)));
    }
    listen();
    noteOutputView();
    showFirstInput(); // ready once its output shows
  }

  function failToLoad(reason) {
    elements.message.className = 'error';
    elements.message.textContent =
      `The derive's WebAssembly module did not load: ${reason}. ` +
      'Build it with scripts/build-web.sh.';
  }

  // The core's worker, started by core_worker.js as the page's first
  // deferred script, and the page: its first request waits in the worker for
  // the module to load.
  function listenToCore(started) {
    attachWorker(core.channels.expand, started);
    start();
  }

  if (typeof kestrumCore === 'undefined') failToLoad('core_worker.js is missing');
  else kestrumCore.then(listenToCore, (failure) => failToLoad(failure.message));
})();

// A static file server for the playground folder, on the loopback interface
// only. The page needs no server of its own (it runs opened as a file too);
// this only hands its files to a browser, for a user who prefers an address,
// compressed.
//
//   node web/serve.mjs [PORT]      (default 8000; 0 picks a free port)
import { createReadStream } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { brotliCompress, constants as zlib, gzip } from 'node:zlib';

const ROOT = fileURLToPath(new URL('.', import.meta.url));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

// Text and the module go compressed, as the client accepts them (brotli,
// else gzip); each file compressed once, until it changes.
const COMPRESSED = new Set(['.html', '.js', '.mjs', '.wasm', '.css']);
const ENCODERS = {
  br: promisify((data, done) => brotliCompress(data, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } }, done)),
  gzip: promisify((data, done) => gzip(data, { level: 9 }, done)),
};
const compressedFiles = new Map(); // `${encoding} ${file}` -> {stamp, body}

function encodingFor(request, file) {
  if (!COMPRESSED.has(extname(file))) return null;
  const accepted = String(request.headers['accept-encoding'] ?? '').split(',')
    .map((part) => part.trim().split(';')[0]);
  return Object.keys(ENCODERS).find((name) => accepted.includes(name)) ?? null;
}

async function compressed(file, info, encoding) {
  const key = `${encoding} ${file}`;
  const stamp = `${info.mtimeMs} ${info.size}`;
  const known = compressedFiles.get(key);
  if (known?.stamp === stamp) return known.body;
  const body = await ENCODERS[encoding](await readFile(file));
  compressedFiles.set(key, { stamp, body });
  return body;
}

// The file under ROOT that a request path names, or null for anything else
// (a path leaving the folder, a type the page does not use).
function fileFor(urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = resolve(join(ROOT, path));
  if (!file.startsWith(ROOT.endsWith(sep) ? ROOT : ROOT + sep)) return null;
  if (file.split(sep).includes('node_modules')) return null;
  return TYPES[extname(file)] ? file : null;
}

async function handle(request, response) {
  const file = request.method === 'GET' || request.method === 'HEAD' ? fileFor(request.url) : null;
  const info = file ? await stat(file).catch(() => null) : null;
  if (!info || !info.isFile()) {
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end('not found\n');
    return;
  }
  const encoding = encodingFor(request, file);
  const body = encoding ? await compressed(file, info, encoding) : null;
  response.writeHead(200, {
    'Content-Type': TYPES[extname(file)],
    'Content-Length': body ? body.length : info.size,
    ...(encoding ? { 'Content-Encoding': encoding } : {}),
    ...(COMPRESSED.has(extname(file)) ? { Vary: 'Accept-Encoding' } : {}),
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  });
  if (request.method === 'HEAD') response.end();
  else if (body) response.end(body);
  else createReadStream(file).pipe(response);
}

// Starts serving on 127.0.0.1:`port`; resolves to the server once it listens.
export function serve(port = 0) {
  const server = createServer((request, response) => {
    handle(request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500);
      response.end();
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const port = Number(process.argv[2] ?? 8000);
  serve(port).then(
    (server) => console.log(`playground: http://127.0.0.1:${server.address().port}/`),
    (failure) => {
      console.error(`playground: cannot listen on 127.0.0.1:${port}: ${failure.message}`);
      process.exit(1);
    },
  );
}

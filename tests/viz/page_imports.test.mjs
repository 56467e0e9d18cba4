// The page's modules by folder (node --test): every import finds its file, none runs in a circle,
// no tab imports another tab, and each folder imports only the folders below it, so the worker
// side never reaches the page's DOM and the views never reach the tabs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';

import { ROOT } from './browser.mjs';

const JS = join(ROOT, 'viewer', 'js');
// What each folder may import besides itself.
const MAY_IMPORT = {
  // The page's own controls of the composition tracks colour the view by them.
  app: ['tabs', 'view', 'workers', 'tracks', 'io'],
  tabs: ['app', 'view', 'workers', 'io'],
  view: ['io'],
  workers: ['io'],
  // The composition tracks: their computing, their worker and their colour scales.
  tracks: ['workers', 'io'],
  io: [],
};
// Files the built site puts beside js/: the npm package's host and the WebAssembly modules.
const SITE_FILES = [
  ['velkor-wasm', /^(host|vertex_layout|velkor)\.js$/],
  ['wasm', /^(velkor|helixgen)\.js$/],
];
const BARE = new Set(['three', 'three/addons/controls/OrbitControls.js']);

function modules() {
  return readdirSync(JS, { recursive: true }).filter((f) => f.endsWith('.js')).map((f) => join(JS, f)).sort();
}

// The specifiers a module imports, statically or by import().
function importsOf(file) {
  const text = readFileSync(file, 'utf8');
  const found = [];
  for (const m of text.matchAll(/(?:^|\n)\s*(?:import|export)\b[^'"]*?\sfrom\s+'([^']+)'|import\(\s*'([^']+)'\s*\)/g)) {
    found.push(m[1] || m[2]);
  }
  return found;
}

const folderOf = (file) => relative(JS, file).split('/')[0];

function siteFile(target) {
  const rel = relative(join(ROOT, 'viewer'), target).split('/');
  return rel.length === 2 && SITE_FILES.some(([dir, name]) => rel[0] === dir && name.test(rel[1]));
}

const graph = new Map(modules().map((file) => [file, importsOf(file)]));

test('every module lies in one of the folders, and every import finds its file', () => {
  const missing = [];
  for (const [file, specifiers] of graph) {
    assert.ok(folderOf(file) in MAY_IMPORT, `${relative(JS, file)} lies outside app/, tabs/, view/, workers/, tracks/ and io/`);
    for (const s of specifiers) {
      if (BARE.has(s)) continue;
      const target = resolve(dirname(file), s);
      if (!existsSync(target) && !siteFile(target)) missing.push(`${relative(JS, file)} imports ${s}`);
    }
  }
  assert.deepEqual(missing, []);
});

test('no tab imports another tab, and each folder imports only the folders it may', () => {
  const wrong = [];
  for (const [file, specifiers] of graph) {
    const from = folderOf(file);
    for (const s of specifiers) {
      if (BARE.has(s)) continue;
      const target = resolve(dirname(file), s);
      if (!target.startsWith(JS + '/')) continue;  // the site's package and modules
      const to = folderOf(target);
      if (from === 'tabs' && to === 'tabs') wrong.push(`${relative(JS, file)} imports the tab ${s}`);
      else if (to !== from && !MAY_IMPORT[from].includes(to)) wrong.push(`${relative(JS, file)} (${from}/) imports ${s} (${to}/)`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('no import runs in a circle', () => {
  const state = new Map();  // file -> 'open' while its imports are walked, 'done' after
  const circles = [];
  const walk = (file, path) => {
    if (state.get(file) === 'done') return;
    if (state.get(file) === 'open') {
      circles.push(path.slice(path.indexOf(file)).concat(file).map((f) => relative(JS, f)).join(' -> '));
      return;
    }
    state.set(file, 'open');
    for (const s of graph.get(file) || []) {
      const target = resolve(dirname(file), s);
      if (graph.has(target)) walk(target, path.concat(file));
    }
    state.set(file, 'done');
  };
  for (const file of graph.keys()) walk(file, []);
  assert.deepEqual(circles, []);
});

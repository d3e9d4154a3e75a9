// The shape of the staff app (assets/app), read from its folders and its
// import statements.
//
// Floors are the folders of assets/app, lowest first; a module imports only
// from its own floor or lower:
//   ground    the one state object, staff rules, DOM builder and widgets, the
//             registry, the redraw scheduler and its regions
//   services  the request wrapper, toasts and dialogs, the connection line
//   flows     what every area uses: workspace refresh, navigation, sign-out,
//             outlet switch, routing, the order draft
//   areas     areas/<name>/: one folder per screen. An area imports the floors
//             below and the modules outside the app, never another area; what
//             one area needs of another (a dialog, an action) it asks for by
//             name through the registry: provide(name, fn) / ask(name, ...args)
//   shell     the frame, the sign-in page, the list of areas
//   entry     assets/app.js, which connects the shell to the page
// Modules outside assets/app never import the staff app. No import circles
// anywhere. A module loose in assets/app, or in a folder that is no floor,
// breaks the check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ASSETS = fileURLToPath(new URL('../../assets/', import.meta.url));

const FLOORS = ['ground', 'services', 'flows', 'areas', 'shell'];
const ENTRY = 'app.js';

const IMPORT = /(?:^|[;\s])(?:import|export)\s*(?:[\w*\s{},$]*?\s*from\s*)?['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g;

function sources(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sources(full);
    return entry.name.endsWith('.js') ? [full] : [];
  });
}

// Module (path under assets/) → the modules under assets/ it imports.
function importGraph() {
  const graph = new Map();
  for (const file of sources(ASSETS)) {
    const text = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, '');
    const targets = [...text.matchAll(IMPORT)]
      .map((match) => match[1] ?? match[2])
      .filter((specifier) => specifier.startsWith('.'))
      .map((specifier) => path.relative(ASSETS, path.resolve(path.dirname(file), specifier)));
    graph.set(path.relative(ASSETS, file), targets);
  }
  return graph;
}

// Where a module sits: { floor, area } for the staff app, null for the rest.
// The floor is the first folder under app/; an area is a folder under areas/.
export function placeOf(module) {
  if (module === ENTRY) return { floor: 'entry', area: '' };
  if (!module.startsWith('app/')) return null;
  const [folder, ...rest] = module.slice('app/'.length).split('/');
  if (!rest.length || !FLOORS.includes(folder)) return { floor: '', area: '' };
  if (folder !== 'areas') return { floor: folder, area: '' };
  return rest.length > 1 ? { floor: 'areas', area: rest[0] } : { floor: '', area: '' };
}

// Every import that breaks the floors, as readable lines.
export function layerViolations(graph) {
  const order = [...FLOORS, 'entry'];
  const found = [];
  for (const [from, targets] of graph) {
    const here = placeOf(from);
    if (here && !here.floor) found.push(`${from} has no floor`);
    for (const to of targets) {
      if (!graph.has(to)) {
        found.push(`${from} imports ${to}, which does not exist`);
        continue;
      }
      const there = placeOf(to);
      if (!here && there) found.push(`${from} (a pure module) imports the staff app's ${to}`);
      if (!here || !there || !here.floor || !there.floor) continue;
      if (here.area && there.area && here.area !== there.area) found.push(`area ${here.area} imports area ${there.area}: ${from} → ${to}`);
      else if (order.indexOf(there.floor) > order.indexOf(here.floor)) found.push(`${from} (${here.floor}) imports ${to} (${there.floor}) above it`);
    }
  }
  return found;
}

// The import circles, each as the list of modules around it.
export function circles(graph) {
  const found = [];
  const state = new Map();
  const stack = [];
  const visit = (node) => {
    state.set(node, 'open');
    stack.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 'open') found.push([...stack.slice(stack.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    stack.pop();
    state.set(node, 'done');
  };
  for (const node of graph.keys()) if (!state.has(node)) visit(node);
  return found;
}

test('the staff app has no import circle', () => {
  assert.deepEqual(circles(importGraph()).map((circle) => circle.join(' → ')), []);
});

test('every staff app module sits on a floor and imports only its own floor, lower ones and pure modules', () => {
  const graph = importGraph();
  assert.ok(graph.has('app/shell/shell.js') && graph.has('app/areas/counter/counter.js'), 'the graph reads the staff app');
  assert.deepEqual(layerViolations(graph), []);
});

test('the checks catch the shapes they forbid', () => {
  const cases = [
    { name: 'an area importing another', edges: { 'app/areas/a/a.js': ['app/areas/b/b.js'], 'app/areas/b/b.js': [] }, layer: 1, circle: 0 },
    { name: 'a floor importing an area', edges: { 'app/ground/state.js': ['app/areas/a/a.js'], 'app/areas/a/a.js': [] }, layer: 1, circle: 0 },
    { name: 'a barrel re-exporting the shell', edges: { 'app/ground/state.js': ['app/shell/shell.js'], 'app/shell/shell.js': [] }, layer: 1, circle: 0 },
    { name: 'services importing flows', edges: { 'app/services/requests.js': ['app/flows/refresh.js'], 'app/flows/refresh.js': [] }, layer: 1, circle: 0 },
    { name: 'a module loose in app/', edges: { 'app/loose.js': [] }, layer: 1, circle: 0 },
    { name: 'a module in a folder that is no floor', edges: { 'app/misc/loose.js': [] }, layer: 1, circle: 0 },
    { name: 'a module loose in areas/', edges: { 'app/areas/loose.js': [] }, layer: 1, circle: 0 },
    { name: 'a rule module importing the app', edges: { 'rules/core.js': ['app/ground/state.js'], 'app/ground/state.js': [] }, layer: 1, circle: 0 },
    { name: 'an import of a missing module', edges: { 'app/ground/state.js': ['app/ground/gone.js'] }, layer: 1, circle: 0 },
    { name: 'a circle inside one area', edges: { 'app/areas/a/x.js': ['app/areas/a/y.js'], 'app/areas/a/y.js': ['app/areas/a/x.js'] }, layer: 0, circle: 1 },
    { name: 'an area using the floors below', edges: { 'app/areas/a/a.js': ['app/ground/state.js', 'rules/core.js'], 'app/ground/state.js': ['rules/core.js'], 'rules/core.js': [] }, layer: 0, circle: 0 },
  ];
  for (const { name, edges, layer, circle } of cases) {
    const graph = new Map(Object.entries(edges));
    assert.equal(layerViolations(graph).length, layer, name);
    assert.equal(circles(graph).length, circle, name);
  }
});

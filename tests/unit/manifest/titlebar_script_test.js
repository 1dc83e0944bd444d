// Runs the title-bar script in a small fake document with a fake clock.
// Usage: node titlebar_script_test.js <titlebar.js>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const source = fs.readFileSync(process.argv[2], 'utf8');

class FakeStyle {
  setProperty(name, value) {
    this[name] = value;
  }
}

class FakeClassList {
  constructor(owner) {
    this.owner = owner;
    this.names = new Set();
  }
  contains(name) {
    return this.names.has(name);
  }
  add(name) {
    this.names.add(name);
    this.owner.doc.changed(this.owner, 'attributes');
  }
  remove(name) {
    this.names.delete(name);
    this.owner.doc.changed(this.owner, 'attributes');
  }
}

class FakeElement {
  constructor(doc, tagName) {
    this.doc = doc;
    this.tagName = tagName.toUpperCase();
    this.id = '';
    this.children = [];
    this.parentElement = null;
    this.style = new FakeStyle();
    this.classList = new FakeClassList(this);
    this.attributes = {};
    this.listeners = {};
    this.textContent = '';
  }
  get firstChild() {
    return this.children[0] || null;
  }
  setAttribute(name, value) {
    this.attributes[name] = value;
  }
  addEventListener(type, listener) {
    (this.listeners[type] = this.listeners[type] || []).push(listener);
  }
  insertBefore(child, before) {
    const at = before ? this.children.indexOf(before) : this.children.length;
    child.parentElement = this;
    this.children.splice(at < 0 ? this.children.length : at, 0, child);
    this.doc.changed(this, 'childList');
    return child;
  }
  appendChild(child) {
    return this.insertBefore(child, null);
  }
  remove() {
    if (!this.parentElement) return;
    const parent = this.parentElement;
    parent.children.splice(parent.children.indexOf(this), 1);
    this.parentElement = null;
    this.doc.changed(parent, 'childList');
  }
  *walk() {
    yield this;
    for (const child of this.children) yield* child.walk();
  }
}

function loadDocument({ invoke, currentWindow, bodyChildren = [] } = {}) {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  const observers = [];

  const doc = {
    readyState: 'complete',
    changed(target, kind) {
      for (const observer of observers) observer.notify(target, kind);
    },
  };
  doc.documentElement = new FakeElement(doc, 'html');
  doc.documentElement.clientHeight = 700;
  doc.head = doc.documentElement.appendChild(new FakeElement(doc, 'head'));
  doc.body = doc.documentElement.appendChild(new FakeElement(doc, 'body'));
  for (const make of bodyChildren) make(doc);
  doc.createElement = (tag) => new FakeElement(doc, tag);
  doc.getElementById = (id) => {
    for (const element of doc.documentElement.walk()) if (element.id === id) return element;
    return null;
  };
  doc.addEventListener = () => {};

  class MutationObserver {
    constructor(callback) {
      this.callback = callback;
      this.targets = [];
      this.pending = false;
      observers.push(this);
    }
    observe(target, options) {
      this.targets.push({ target, options });
    }
    notify(target, kind) {
      const watched = this.targets.some(({ target: t, options }) => {
        if (kind === 'attributes') return options.attributes && t === target;
        if (!options.childList) return false;
        for (let node = target; node; node = node.parentElement) {
          if (node === t) return node === target || options.subtree;
        }
        return false;
      });
      if (!watched || this.pending) return;
      this.pending = true;
      Promise.resolve().then(() => {
        this.pending = false;
        this.callback([]);
      });
    }
  }

  const window = {
    innerHeight: 640,
    visualViewport: { height: 612, addEventListener() {} },
    addEventListener() {},
  };
  if (invoke || currentWindow) {
    window.__HOSTKIT__ = {};
    if (invoke) window.__HOSTKIT__.core = { invoke };
    if (currentWindow) window.__HOSTKIT__.window = { getCurrentWindow: () => currentWindow };
  }
  const schedule = (fn, ms, repeat) => {
    const id = nextId++;
    timers.set(id, { at: now + ms, fn, repeat: repeat ? ms : 0 });
    return id;
  };
  const context = vm.createContext({
    window,
    document: doc,
    MutationObserver,
    setTimeout: (fn, ms) => schedule(fn, ms || 0, false),
    setInterval: (fn, ms) => schedule(fn, ms, true),
    clearTimeout: (id) => timers.delete(id),
    clearInterval: (id) => timers.delete(id),
  });
  vm.runInContext(source, context);

  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return {
    doc,
    bars: () => [...doc.documentElement.walk()].filter((e) => e.id === 'kivo-desktop-titlebar'),
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        const due = [...timers.entries()]
          .filter(([, t]) => t.at <= end)
          .sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, timer] = due;
        now = timer.at;
        if (timer.repeat) timer.at += timer.repeat;
        else timers.delete(id);
        timer.fn();
      }
      now = end;
      await settle();
    },
  };
}

const LIGHT = 'linear-gradient(180deg, rgba(255, 255, 255, 0.94) 0%, rgba(255, 255, 255, 0.78) 100%)';
const DARK = 'linear-gradient(180deg, rgba(18, 18, 18, 0.82) 0%, rgba(18, 18, 18, 0.72) 100%)';

function mouseDown(bar, { button = 0, tagName = 'DIV' } = {}) {
  const event = { button, target: { tagName }, prevented: false };
  event.preventDefault = () => {
    event.prevented = true;
  };
  for (const listener of bar.listeners.mousedown) listener(event);
  return event;
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('mounts one bar at the top of the body with its style and viewport height', async () => {
  const page = loadDocument();
  await page.advance(0);
  const bars = page.bars();
  assert.equal(bars.length, 1);
  const bar = bars[0];
  assert.equal(page.doc.body.firstChild, bar);
  assert.equal(bar.attributes['data-hostkit-drag-region'], '');
  assert.equal(bar.style.height, '36px');
  assert.equal(bar.style.position, 'fixed');
  assert.equal(bar.style.zIndex, '999999');
  assert.equal(bar.style['-webkit-app-region'], 'drag');
  assert.equal(bar.style.background, LIGHT);
  assert.equal(bar.style.borderBottom, '1px solid rgba(0, 0, 0, 0.06)');
  const style = page.doc.getElementById('kivo-desktop-titlebar-style');
  assert.equal(style.parentElement, page.doc.head);
  assert.match(style.textContent, /--kivo-desktop-titlebar-height: 36px;/);
  assert.match(style.textContent, /padding-top: var\(--kivo-desktop-titlebar-height\) !important;/);
  assert.match(style.textContent, /\.min-h-screen \{ min-height: var\(--kivo-desktop-safe-height\) !important; \}/);
  assert.equal(page.doc.documentElement.style['--kivo-desktop-viewport-height'], '612px');
});

test('a bar already in the body is kept; one elsewhere is replaced', async () => {
  let original;
  const kept = loadDocument({
    bodyChildren: [
      (doc) => {
        original = doc.body.appendChild(new FakeElement(doc, 'div'));
        original.id = 'kivo-desktop-titlebar';
      },
    ],
  });
  await kept.advance(5000);
  assert.equal(kept.bars().length, 1);
  assert.equal(kept.bars()[0], original);
  assert.equal(kept.bars()[0].style.background, LIGHT);  // only the theme was applied

  const moved = loadDocument({
    bodyChildren: [
      (doc) => {
        const wrapper = doc.body.appendChild(new FakeElement(doc, 'main'));
        const bar = wrapper.appendChild(new FakeElement(doc, 'div'));
        bar.id = 'kivo-desktop-titlebar';
      },
    ],
  });
  await moved.advance(0);
  assert.equal(moved.bars().length, 1);
  assert.equal(moved.bars()[0].parentElement, moved.doc.body);
});

test('a removed bar comes back at the next DOM change, or within 1500 ms', async () => {
  const page = loadDocument();
  await page.advance(0);
  page.bars()[0].remove();
  await page.advance(0);
  assert.equal(page.bars().length, 1);

  // A removal that no observer sees: the interval brings the bar back.
  const body = page.doc.body;
  body.children.splice(body.children.indexOf(page.bars()[0]), 1);
  assert.equal(page.bars().length, 0);
  await page.advance(1500);
  assert.equal(page.bars().length, 1);
});

test('follows the dark class of the root element and the body', async () => {
  const page = loadDocument();
  await page.advance(0);
  page.doc.documentElement.classList.add('dark');
  await page.advance(0);
  assert.equal(page.bars()[0].style.background, DARK);
  assert.equal(page.bars()[0].style.boxShadow, '0 8px 28px rgba(0, 0, 0, 0.2)');
  page.doc.documentElement.classList.remove('dark');
  await page.advance(0);
  assert.equal(page.bars()[0].style.background, LIGHT);
  page.doc.body.classList.add('dark');
  await page.advance(0);
  assert.equal(page.bars()[0].style.background, DARK);
});

test('dragging asks start_drag_window, then falls back to the window API', async () => {
  const calls = [];
  let dragged = 0;
  let refuse = false;
  const page = loadDocument({
    invoke: (command) => {
      calls.push(command);
      return refuse ? Promise.reject('Command start_drag_window not allowed by ACL') : Promise.resolve();
    },
    currentWindow: {
      startDragging: () => {
        ++dragged;
        return Promise.resolve();
      },
    },
  });
  await page.advance(0);
  const bar = page.bars()[0];

  assert.equal(mouseDown(bar).prevented, true);
  await page.advance(0);
  assert.deepEqual(calls, ['start_drag_window']);
  assert.equal(dragged, 0);

  refuse = true;
  mouseDown(bar);
  await page.advance(0);
  assert.equal(calls.length, 2);
  assert.equal(dragged, 1);

  for (const event of [{ button: 2 }, { tagName: 'BUTTON' }, { tagName: 'A' }, { tagName: 'INPUT' }]) {
    assert.equal(mouseDown(bar, event).prevented, false);
  }
  await page.advance(0);
  assert.equal(calls.length, 2);
});

(async () => {
  let failed = 0;
  for (const { name, fn } of tests) {
    try {
      await fn();
      console.log(`ok - ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAILED - ${name}\n${error.stack || error}`);
    }
  }
  process.exit(failed === 0 ? 0 : 1);
})();

// A small fake page for running the shell's injected scripts under Node: elements with the
// few DOM features the scripts use, a document, a window with a location, the framework's
// page API with a scripted invoke, a fake clock for timers and Date.now, local storage and
// fetch. Each page runs in a context of its own, as a document would.
'use strict';

const vm = require('node:vm');

class FakeStyle {
  set cssText(text) {
    this._cssText = text;
    for (const rule of text.split(';')) {
      const at = rule.indexOf(':');
      if (at > 0) this[rule.slice(0, at).trim()] = rule.slice(at + 1).trim();
    }
  }
  get cssText() {
    return this._cssText || '';
  }
}

class FakeNode {}

class FakeElement extends FakeNode {
  constructor(doc, tagName) {
    super();
    this.ownerDocument = doc;
    this.tagName = tagName.toUpperCase();
    this.id = '';
    this.children = [];
    this.parentElement = null;
    this.style = new FakeStyle();
    this.attributes = {};
    this.listeners = {};
    this.ownText = '';
  }
  getAttribute(name) {
    return Object.prototype.hasOwnProperty.call(this.attributes, name) ? this.attributes[name] : null;
  }
  setAttribute(name, value) {
    this.attributes[name] = String(value);
  }
  get textContent() {
    return this.ownText + this.children.map((child) => child.textContent).join('');
  }
  set textContent(text) {
    const hadChildren = this.children.length > 0;
    for (const child of this.children) child.parentElement = null;
    this.children = [];
    this.ownText = String(text);
    this.ownerDocument.changed(this, hadChildren || text !== '');
  }
  // Rendered text: the fake has no layout, so it is the text content.
  get innerText() {
    return this.textContent;
  }
  get isConnected() {
    let node = this;
    while (node.parentElement) node = node.parentElement;
    return node === this.ownerDocument.documentElement;
  }
  appendChild(child) {
    if (child.parentElement) child.remove();
    child.parentElement = this;
    this.children.push(child);
    this.ownerDocument.changed(this, true);
    return child;
  }
  remove() {
    const parent = this.parentElement;
    if (!parent) return;
    parent.children.splice(parent.children.indexOf(this), 1);
    this.parentElement = null;
    this.ownerDocument.changed(parent, true);
  }
  closest(tag) {
    for (let node = this; node; node = node.parentElement) {
      if (node.tagName === tag.toUpperCase()) return node;
    }
    return null;
  }
  addEventListener(type, listener) {
    (this.listeners[type] = this.listeners[type] || []).push(listener);
  }
  click() {
    for (const listener of this.listeners.click || []) listener({ type: 'click', target: this });
  }
  *walk() {
    yield this;
    for (const child of this.children) yield* child.walk();
  }
}

// Builds an element tree from nested arrays: [tag, {attributes, id, text}, ...children].
function build(doc, spec) {
  if (typeof spec === 'string') {
    const span = new FakeElement(doc, 'span');
    span.ownText = spec;
    return span;
  }
  const [tag, props = {}, ...children] = spec;
  const element = new FakeElement(doc, tag);
  if (props.id) element.id = props.id;
  if (props.text) element.ownText = props.text;
  for (const [name, value] of Object.entries(props.attributes || {})) element.setAttribute(name, value);
  for (const child of children) {
    const node = build(doc, child);
    node.parentElement = element;
    element.children.push(node);
  }
  return element;
}

class FakeStorage {
  constructor(entries = {}) {
    this.entries = new Map(Object.entries(entries));
  }
  getItem(key) {
    return this.entries.has(key) ? this.entries.get(key) : null;
  }
  setItem(key, value) {
    this.entries.set(key, String(value));
  }
  removeItem(key) {
    this.entries.delete(key);
  }
}

// options: url, body (array of element specs), readyState, invoke (function or null),
// listen (function or null), internalsOnly (offer invoke only through the internal object),
// globals (extra page globals), storage (FakeStorage), fetch, open (the page's own
// window.open), now (clock start in ms).
function makePage(options = {}) {
  const clock = { now: options.now === undefined ? 1_700_000_000_000 : options.now };
  const timers = new Map();
  let nextTimer = 1;
  const observers = [];
  const documentListeners = {};
  const windowListeners = {};
  const navigations = [];
  const openCalls = [];

  const doc = {
    readyState: options.readyState || 'complete',
    changed(target, childList) {
      if (!childList) return;
      for (const observer of observers) observer.notify(target);
    },
  };
  doc.documentElement = new FakeElement(doc, 'html');
  doc.head = doc.documentElement.appendChild(new FakeElement(doc, 'head'));
  doc.body = options.noBody ? null : doc.documentElement.appendChild(new FakeElement(doc, 'body'));
  for (const spec of options.body || []) doc.body.appendChild(build(doc, spec));
  doc.createElement = (tag) => new FakeElement(doc, tag);
  doc.getElementById = (id) => {
    for (const element of doc.documentElement.walk()) if (element.id === id) return element;
    return null;
  };
  doc.querySelectorAll = (selector) => {
    const tags = selector.split(',').map((tag) => tag.trim().toUpperCase());
    return [...doc.documentElement.walk()].filter((element) => tags.includes(element.tagName));
  };
  doc.addEventListener = (type, listener, capture) => {
    (documentListeners[type] = documentListeners[type] || []).push({ listener, capture });
  };

  class MutationObserver {
    constructor(callback) {
      this.callback = callback;
      this.targets = [];
      this.pending = false;
      observers.push(this);
    }
    observe(target, init) {
      this.targets.push({ target, init });
    }
    notify(changed) {
      const watched = this.targets.some(({ target, init }) => {
        if (!init.childList) return false;
        for (let node = changed; node; node = node.parentElement) {
          if (node === target) return node === changed || init.subtree;
        }
        return false;
      });
      if (!watched || this.pending) return;
      this.pending = true;
      Promise.resolve().then(() => {
        this.pending = false;
        this.callback([], this);
      });
    }
  }

  const location = {
    get href() {
      return this._href;
    },
    get pathname() {
      try {
        return new URL(this._href).pathname;
      } catch (error) {
        return '';
      }
    },
    assign(address) {
      navigations.push(String(address));
    },
  };
  location._href = options.url || 'https://chat.kivo.ai/';

  const window = {
    location,
    localStorage: options.storage || new FakeStorage(),
    addEventListener(type, listener) {
      (windowListeners[type] = windowListeners[type] || []).push(listener);
    },
  };
  if (options.open !== null) {
    window.open = options.open || function (...args) {
      openCalls.push(args);
      return 'page-window';
    };
  }
  if (options.invoke || options.listen) {
    if (options.internalsOnly) {
      window.__HOSTKIT_INTERNALS__ = { invoke: options.invoke };
    } else {
      window.__HOSTKIT__ = {};
      if (options.invoke) window.__HOSTKIT__.core = { invoke: options.invoke };
      if (options.listen) window.__HOSTKIT__.event = { listen: options.listen };
    }
  }
  Object.assign(window, options.globals || {});

  const schedule = (fn, ms, repeat) => {
    const id = nextTimer++;
    timers.set(id, { at: clock.now + (ms || 0), fn, repeat: repeat ? ms : 0 });
    return id;
  };
  const consoleCalls = [];
  const fakeConsole = {};
  for (const level of ['log', 'warn', 'error', 'info', 'debug']) {
    fakeConsole[level] = (...args) => consoleCalls.push({ level, args });
  }

  const sandbox = {
    window,
    document: doc,
    console: fakeConsole,
    MutationObserver,
    Element: FakeElement,
    URL,
    Date: { now: () => clock.now },
    setTimeout: (fn, ms) => schedule(fn, ms, false),
    setInterval: (fn, ms) => schedule(fn, ms, true),
    clearTimeout: (id) => timers.delete(id),
    clearInterval: (id) => timers.delete(id),
    fetch: options.fetch,
  };
  // The scripts reach page globals through `window` only, so it need not be the global object.
  const context = vm.createContext(sandbox);

  const settle = () => new Promise((resolve) => setImmediate(resolve));

  const page = {
    doc,
    window,
    context,
    clock,
    navigations,
    openCalls,
    consoleCalls,
    run(source) {
      vm.runInContext(source, context);
    },
    // Inside the page's realm: errors the page itself would make.
    evaluate(expression) {
      return vm.runInContext(expression, context);
    },
    settle,
    async advance(ms) {
      const end = clock.now + ms;
      for (;;) {
        await settle();
        const due = [...timers.entries()]
          .filter(([, timer]) => timer.at <= end)
          .sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, timer] = due;
        clock.now = timer.at;
        if (timer.repeat) timer.at += timer.repeat;
        else timers.delete(id);
        timer.fn();
      }
      clock.now = end;
      await settle();
    },
    fireDocument(type, event) {
      for (const { listener } of documentListeners[type] || []) listener(event);
    },
    documentListeners: (type) => documentListeners[type] || [],
    fireWindow(type, event) {
      for (const listener of windowListeners[type] || []) listener(event);
    },
    byId: (id) => doc.getElementById(id),
    setUrl(address) {
      location._href = address;
    },
  };
  return page;
}

// An invoke that records its calls and answers from a table: a function of (cmd, args)
// returning a value, a promise, or throwing.
function recordingInvoke(answer = () => null) {
  const calls = [];
  const invoke = (cmd, args) => {
    // Copied out of the page's realm so that the tests can compare it with their own objects.
    calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
    return Promise.resolve().then(() => answer(cmd, args));
  };
  invoke.calls = calls;
  return invoke;
}

// Runs the named tests one after the other; any failure fails the process.
async function runTests(tests) {
  let failed = 0;
  for (const { name, fn } of tests) {
    try {
      await fn();
      console.log(`ok - ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`not ok - ${name}`);
      console.log(error && error.stack ? error.stack : error);
    }
  }
  if (failed > 0) process.exit(1);
}

module.exports = { makePage, recordingInvoke, runTests, FakeStorage, FakeElement };

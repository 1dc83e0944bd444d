// Runs the start page's inline script against a small fake page: its elements, a fake clock
// and a scripted framework invoke function. Usage: node start_page_script_test.js <index.html>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const html = fs.readFileSync(process.argv[2], 'utf8');
const script = /<script>([\s\S]*?)<\/script>/.exec(html)[1];
const publicOrigin = /const PUBLIC_CHAT_ORIGIN = '([^']+)'/.exec(script)[1];

class FakeElement {
  constructor(text) {
    this.textContent = text;
    this.style = {};
    this.listeners = {};
  }
  addEventListener(type, listener) {
    (this.listeners[type] = this.listeners[type] || []).push(listener);
  }
  click() {
    for (const listener of this.listeners.click || []) listener();
  }
}

// A page with a fake clock; `commands` answers each call (a function of the call's
// arguments returning a value, throwing an error text, or returning a promise).
function loadPage(commands, { withInvoke = true } = {}) {
  const elements = {
    'status-text': new FakeElement('Loading...'),
    spinner: new FakeElement(''),
    'retry-button': new FakeElement('Retry Now'),
  };
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  const calls = [];
  const errors = [];

  const invoke = (command, args) => {
    // Arguments come from the page's own realm; compare them as plain data.
    calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
    const answer = commands[command];
    if (!answer) return Promise.reject(`Command ${command} not allowed by ACL`);
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  };

  const window = {};
  if (withInvoke) window.__HOSTKIT__ = { core: { invoke } };
  const context = vm.createContext({
    window,
    document: { getElementById: (id) => elements[id] || null },
    console: { error: (...args) => errors.push(args.join(' ')), log() {} },
    setTimeout: (fn, ms) => {
      const id = nextId++;
      timers.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout: (id) => timers.delete(id),
  });
  vm.runInContext(script, context);

  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return {
    window,
    elements,
    calls,
    errors,
    commandsCalled: () => calls.map((c) => c.command),
    pendingTimers: () => timers.size,
    // Moves the clock on, firing due timers in order and letting promises settle.
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        const due = [...timers.entries()]
          .filter(([, t]) => t.at <= end)
          .sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
      await settle();
      await settle();
    },
  };
}

const shown = (element) => element.style.display !== 'none';
const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('marks itself as the bootstrap page at once and waits 500 ms', async () => {
  const page = loadPage({ get_bootstrap_state: () => ({ config_exists: true }) });
  assert.equal(page.window.__KIVO_IS_BOOTSTRAP_PAGE__, true);
  await page.advance(499);
  assert.deepEqual(page.calls, []);
  await page.advance(1);
  assert.equal(page.calls[0].command, 'get_bootstrap_state');
});

test('first run stores the public server before the first check, then navigates', async () => {
  const page = loadPage({
    get_bootstrap_state: () => ({ server_url: 'http://127.0.0.1:3000', config_exists: false }),
    set_server_url: () => null,
    check_server_reachable: () => null,
    navigate_to: () => null,
  });
  await page.advance(500);
  assert.deepEqual(page.commandsCalled(), [
    'get_bootstrap_state',
    'set_server_url',
    'check_server_reachable',
    'navigate_to',
  ]);
  assert.deepEqual(page.calls[1].args, { url: publicOrigin });
  assert.match(publicOrigin, /^https:\/\/[^/]+$/);
  assert.deepEqual(page.calls[3].args, { path: '/' });
  assert.equal(page.elements['status-text'].textContent, 'Loading...');
  assert.equal(page.pendingTimers(), 0);
});

test('an existing configuration keeps its server', async () => {
  const page = loadPage({
    get_bootstrap_state: () => ({ server_url: 'http://10.0.0.5:3000', config_exists: true }),
    check_server_reachable: () => null,
    navigate_to: () => null,
  });
  await page.advance(500);
  assert.deepEqual(page.commandsCalled(), [
    'get_bootstrap_state',
    'check_server_reachable',
    'navigate_to',
  ]);
});

test('offline: says so, retries every 3 s and navigates when the server is back', async () => {
  let reachable = false;
  const page = loadPage({
    get_bootstrap_state: () => ({ config_exists: true }),
    check_server_reachable: () => {
      if (!reachable) throw 'Connection refused';
      return null;
    },
    navigate_to: () => null,
  });
  await page.advance(500);
  const { elements } = page;
  assert.equal(elements['status-text'].textContent, "Can't reach Kivo. Checking again shortly\u2026");
  assert.equal(shown(elements.spinner), false);
  assert.equal(shown(elements['retry-button']), true);

  await page.advance(2999);
  assert.equal(page.commandsCalled().filter((c) => c === 'check_server_reachable').length, 1);
  await page.advance(1);
  assert.equal(page.commandsCalled().filter((c) => c === 'check_server_reachable').length, 2);

  reachable = true;
  await page.advance(3000);
  assert.equal(page.commandsCalled().at(-1), 'navigate_to');
  assert.equal(elements['status-text'].textContent, 'Loading...');
  assert.equal(shown(elements.spinner), true);
  assert.equal(shown(elements['retry-button']), false);
  assert.equal(page.pendingTimers(), 0);
});

test('Retry Now checks at once and replaces the scheduled attempt', async () => {
  let checks = 0;
  const page = loadPage({
    get_bootstrap_state: () => ({ config_exists: true }),
    check_server_reachable: () => {
      ++checks;
      throw 'timed out';
    },
  });
  await page.advance(500);
  assert.equal(checks, 1);
  await page.advance(1000);
  page.elements['retry-button'].click();
  assert.equal(page.elements['status-text'].textContent, 'Checking connection...');
  assert.equal(shown(page.elements.spinner), true);
  await page.advance(0);
  assert.equal(checks, 2);
  // One chain only: the old timer was cancelled, the new attempt scheduled one.
  assert.equal(page.pendingTimers(), 1);
  await page.advance(2999);
  assert.equal(checks, 2);
  await page.advance(1);
  assert.equal(checks, 3);
});

test('Retry Now while an attempt waits for its answer does nothing', async () => {
  let answer;
  let checks = 0;
  const page = loadPage({
    get_bootstrap_state: () => ({ config_exists: true }),
    check_server_reachable: () => {
      ++checks;
      return new Promise((_, reject) => {
        answer = reject;
      });
    },
  });
  await page.advance(500);
  assert.equal(checks, 1);
  page.elements['status-text'].textContent = 'still waiting';
  page.elements['retry-button'].click();
  page.elements['retry-button'].click();
  await page.advance(0);
  assert.equal(checks, 1);
  assert.equal(page.elements['status-text'].textContent, 'still waiting');
  assert.equal(page.pendingTimers(), 0);
  answer('unreachable');
  await page.advance(0);
  assert.equal(page.pendingTimers(), 1);  // that attempt schedules the next one
  await page.advance(3000);
  assert.equal(checks, 2);
});

test('a refused call during an attempt counts as offline', async () => {
  const page = loadPage({
    get_bootstrap_state: () => ({ config_exists: true }),
    check_server_reachable: () => null,
    // navigate_to not granted: rejected by the fake gate
  });
  await page.advance(500);
  assert.equal(shown(page.elements['retry-button']), true);
  assert.equal(page.pendingTimers(), 1);
});

test('a failing bootstrap call ends in the failed state without retries', async () => {
  for (const failing of ['get_bootstrap_state', 'set_server_url']) {
    const page = loadPage({
      get_bootstrap_state: () => {
        if (failing === 'get_bootstrap_state') throw 'Failed to open config: denied';
        return { config_exists: false };
      },
      set_server_url: () => {
        throw 'Failed to save config: read-only';
      },
      check_server_reachable: () => null,
    });
    page.elements['retry-button'].style.display = 'inline-block';
    await page.advance(500);
    assert.equal(page.elements['status-text'].textContent, 'Failed to load. Please restart.');
    assert.equal(shown(page.elements.spinner), false);
    assert.equal(shown(page.elements['retry-button']), true);  // keeps its visibility
    assert.ok(page.errors.some((e) => e.startsWith('Error loading app:')), failing);
    assert.ok(!page.commandsCalled().includes('check_server_reachable'), failing);
    await page.advance(10000);
    assert.equal(page.pendingTimers(), 0);
  }
});

test('without the framework the page stays on Loading... and logs an error', async () => {
  const page = loadPage({}, { withInvoke: false });
  await page.advance(5000);
  assert.equal(page.elements['status-text'].textContent, 'Loading...');
  assert.equal(page.errors.length, 1);
  assert.equal(page.pendingTimers(), 0);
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

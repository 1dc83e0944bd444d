// Usage: node menu_key_handler_test.js <menu_key_handler.js as built>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { makePage, recordingInvoke, runTests } = require('./fake_page.js');

const source = fs.readFileSync(process.argv[2], 'utf8');

function key(type, name, repeat = false) {
  return {
    type,
    key: name,
    repeat,
    defaultPrevented: false,
    preventDefault() {
      this.defaultPrevented = true;
    },
  };
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('listens in the capture phase, once per document', () => {
  const page = makePage({ invoke: recordingInvoke() });
  page.run(source);
  page.run(source);
  for (const type of ['keydown', 'keyup']) {
    assert.equal(page.documentListeners(type).length, 1, type);
    assert.equal(page.documentListeners(type)[0].capture, true, type);
  }
});

test('only a lone press and release of Alt toggles the menu bar', async () => {
  // Each sequence: [type, key, repeat]; toggles: how many toggle_menu_bar calls it makes.
  const cases = [
    { keys: [['keydown', 'Alt'], ['keyup', 'Alt']], toggles: 1 },
    { keys: [['keydown', 'Alt'], ['keyup', 'Alt'], ['keydown', 'Alt'], ['keyup', 'Alt']], toggles: 2 },
    { keys: [['keydown', 'Alt'], ['keydown', 'Alt', true], ['keyup', 'Alt']], toggles: 0 },
    { keys: [['keydown', 'Alt'], ['keydown', 'f'], ['keyup', 'f'], ['keyup', 'Alt']], toggles: 0 },
    { keys: [['keydown', 'Alt'], ['keyup', 'Alt'], ['keyup', 'Alt']], toggles: 1 },
    { keys: [['keyup', 'Alt']], toggles: 0 },
    { keys: [['keydown', 'Alt', true], ['keyup', 'Alt']], toggles: 0 },
    { keys: [['keydown', 'AltGraph'], ['keyup', 'AltGraph']], toggles: 0 },
    { keys: [['keydown', 'Control'], ['keydown', 'Alt'], ['keyup', 'Alt']], toggles: 1 },
  ];
  for (const { keys, toggles } of cases) {
    const invoke = recordingInvoke();
    const page = makePage({ invoke });
    page.run(source);
    const ups = [];
    for (const [type, name, repeat] of keys) {
      const event = key(type, name, repeat);
      page.fireDocument(type, event);
      if (type === 'keyup') ups.push(event.defaultPrevented);
    }
    await page.settle();
    const label = JSON.stringify(keys);
    assert.deepEqual(invoke.calls, Array(toggles).fill({ cmd: 'toggle_menu_bar', args: undefined }),
      label);
    assert.equal(ups.filter(Boolean).length, toggles, label);
  }
});

test('a refused toggle or a page without the framework changes nothing on the page', async () => {
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    for (const invoke of [recordingInvoke(() => { throw 'Command toggle_menu_bar not allowed by ACL'; }),
      () => { throw new Error('bridge gone'); }, null]) {
      const page = makePage({ invoke });
      page.run(source);
      page.fireDocument('keydown', key('keydown', 'Alt'));
      const up = key('keyup', 'Alt');
      page.fireDocument('keyup', up);
      assert.equal(up.defaultPrevented, true);
      await page.settle();
    }
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
  assert.deepEqual(unhandled, []);
});

runTests(tests);

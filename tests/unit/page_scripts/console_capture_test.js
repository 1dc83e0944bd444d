// Usage: node console_capture_test.js <console_capture.js as built>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { makePage, recordingInvoke, runTests } = require('./fake_page.js');

const source = fs.readFileSync(process.argv[2], 'utf8');

function capturePage(invoke = recordingInvoke()) {
  const page = makePage({ invoke });
  page.run(source);
  return { page, invoke };
}

const reports = (invoke) => invoke.calls.map(({ cmd, args }) => {
  assert.equal(cmd, 'log_from_frontend');
  return [args.level, args.message];
});

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('every console method still prints and reports its level and message', () => {
  const { page, invoke } = capturePage();
  for (const level of ['log', 'warn', 'error', 'info', 'debug']) {
    page.evaluate(`console.${level}('hello', '${level}')`);
  }
  assert.deepEqual(page.consoleCalls.map(({ level, args }) => [level, args.join(' ')]), [
    ['log', 'hello log'], ['warn', 'hello warn'], ['error', 'hello error'], ['info', 'hello info'],
    ['debug', 'hello debug'],
  ]);
  assert.deepEqual(reports(invoke), [
    ['log', 'hello log'], ['warn', 'hello warn'], ['error', 'hello error'], ['info', 'hello info'],
    ['debug', 'hello debug'],
  ]);
});

test('messages join text as it is and other values as JSON, or as plain text when that fails', () => {
  // Each expression is evaluated in the page; the message it must give.
  const cases = [
    ["console.log('a', 'b c', '')", 'a b c '],
    ["console.log(1, true, null, 'x')", '1 true null x'],
    ["console.log({ a: [1, '2'] }, [])", '{"a":[1,"2"]} []'],
    ["console.log('u', undefined, function f() {}, Symbol('s'))", 'u   '],
    ["console.log('x', { toJSON() { return 'custom'; } })", 'x "custom"'],
    ["(() => { const o = { name: 'loop' }; o.self = o; console.log('cyclic', o); })()",
      'cyclic [object Object]'],
    ["console.log(10n)", '10'],
    ["console.log(new Error('boom'))", '{}'],
    ["console.log('line one\\nline two')", 'line one\nline two'],
    ['console.log()', ''],
  ];
  for (const [expression, message] of cases) {
    const { page, invoke } = capturePage();
    page.evaluate(expression);
    assert.deepEqual(reports(invoke), [['log', message]], expression);
  }
});

test('uncaught errors and unhandled rejections are reported in their own words', () => {
  const { page, invoke } = capturePage();
  page.fireWindow('error', { message: 'Uncaught TypeError: x is undefined', filename: 'https://chat.kivo.ai/app.js', lineno: 12, colno: 5 });
  page.fireWindow('unhandledrejection', { reason: page.evaluate("new Error('lost')") });
  page.fireWindow('unhandledrejection', { reason: 'plain' });
  page.fireWindow('unhandledrejection', { reason: page.evaluate('Object.create(null)') });
  assert.deepEqual(reports(invoke), [
    ['error', '[uncaught] Uncaught TypeError: x is undefined at https://chat.kivo.ai/app.js:12:5'],
    ['error', '[unhandled rejection] Error: lost'],
    ['error', '[unhandled rejection] plain'],
  ]);
});

test('a refused report is dropped: one call per message and nothing reported again', async () => {
  // How the bridge fails, given the page (to make console output of its own on the way).
  const failures = {
    refused: () => Promise.reject('Command log_from_frontend not allowed by ACL'),
    'fails and complains on the console': (page) => {
      page.evaluate("console.error('bridge: refused')");
      return Promise.reject(page.evaluate("new Error('refused')"));
    },
    'throws at once': () => {
      throw new Error('bridge gone');
    },
  };
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    for (const [name, fail] of Object.entries(failures)) {
      const calls = [];
      const page = makePage({
        invoke: (cmd, args) => {
          calls.push(JSON.parse(JSON.stringify(args)));
          return fail(page);
        },
      });
      page.run(source);
      page.evaluate("console.warn('once')");
      await page.advance(100);
      assert.deepEqual(calls, [{ level: 'warn', message: 'once' }], name);
    }
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
  assert.deepEqual(unhandled, []);
});

test('without an invoke function nothing is reported and the console still prints', () => {
  const page = makePage({});
  page.run(source);
  page.evaluate("console.info('still here')");
  assert.deepEqual(page.consoleCalls.map(({ args }) => args[0]), ['still here']);
});

test('installs once per document: a second evaluation does not wrap the console again', () => {
  const { page, invoke } = capturePage();
  page.run(source);
  page.evaluate("console.log('one')");
  assert.equal(invoke.calls.length, 1);
  assert.equal(page.consoleCalls.length, 1);
});

runTests(tests);

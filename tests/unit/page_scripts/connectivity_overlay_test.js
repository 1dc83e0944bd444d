// Usage: node connectivity_overlay_test.js <connectivity_overlay.js as built> <logo.png>
//            <builtin_values.h>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { makePage, recordingInvoke, runTests } = require('./fake_page.js');

const source = fs.readFileSync(process.argv[2], 'utf8');
const logo = fs.readFileSync(process.argv[3]);
const host = /PUBLIC_CHAT_HOST\s*=\s*"([^"]+)"/.exec(fs.readFileSync(process.argv[4], 'utf8'))[1];
const OFFLINE = `No connection to ${host}`;
const EVENT = 'kivo://connectivity-changed';

// A page whose check answers with `reachable` (true, or the rejection reason) and whose
// listener registration is recorded (or refused when `listenRefused`).
function overlayPage({ reachable = true, listenRefused = false, globals, withListen = true,
  withInvoke = true } = {}) {
  let answer = reachable;
  const invoke = recordingInvoke(() => {
    if (answer === true) return null;
    throw answer;
  });
  const listeners = [];
  const listen = (event, handler) => {
    listeners.push({ event, handler });
    return listenRefused ? Promise.reject('event.listen not allowed') : Promise.resolve(() => {});
  };
  const page = makePage({
    url: 'https://chat.kivo.ai/app?chatId=1',
    invoke: withInvoke ? invoke : null,
    listen: withListen ? listen : null,
    globals,
  });
  page.run(source);
  return {
    page,
    invoke,
    listeners,
    answerNext(value) {
      answer = value;
    },
    overlay: () => page.byId('__kivo_connectivity_overlay__'),
    detail: () => page.byId('__kivo_connectivity_detail__').textContent,
    overlays: () => [...page.doc.documentElement.walk()]
      .filter((element) => element.id === '__kivo_connectivity_overlay__').length,
    deliver(payload) {
      for (const { handler } of listeners) handler({ event: EVENT, id: 1, payload });
    },
  };
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('checks at once and shows the offline text only when the check fails', async () => {
  const cases = [
    { reachable: true, display: 'none', detail: 'Checking your connection\u2026' },
    { reachable: 'HEAD failed: refused; GET failed: refused', display: 'flex', detail: OFFLINE },
    // A refusal by the framework is no outage.
    { reachable: 'Command check_server_reachable not allowed by ACL', display: 'none',
      detail: 'Checking your connection\u2026' },
    // Only the framework's exact refusal counts as one; a probe error mentioning it does not.
    { reachable: 'HEAD failed: Command check_server_reachable not allowed by ACL',
      display: 'flex', detail: OFFLINE },
  ];
  for (const { reachable, display, detail } of cases) {
    const page = overlayPage({ reachable });
    await page.page.settle();
    assert.deepEqual(page.invoke.calls, [{ cmd: 'check_server_reachable', args: undefined }]);
    assert.equal(page.overlay().style.display, display, String(reachable));
    assert.equal(page.detail(), detail, String(reachable));
    assert.deepEqual(page.listeners.map((l) => l.event), [EVENT]);
  }
});

test('the overlay is built once, over the whole viewport, on the root element', async () => {
  const page = overlayPage({ reachable: 'down' });
  await page.page.settle();
  page.deliver({ reachable: true, checked_at_ms: 1, error: null });
  page.deliver({ reachable: false, checked_at_ms: 2, error: 'down' });
  page.page.byId('__kivo_connectivity_retry__').click();
  await page.page.settle();
  page.page.run(source);
  await page.page.settle();
  assert.equal(page.overlays(), 1);
  const overlay = page.overlay();
  assert.equal(overlay.parentElement, page.page.doc.documentElement);
  assert.equal(overlay.style['z-index'], '2147483647');
  assert.equal(overlay.style.position, 'fixed');
  assert.equal(overlay.style.inset, '0');
  const texts = overlay.children.map((child) => [child.tagName, child.id, child.textContent]);
  assert.deepEqual(texts.filter(([tag]) => tag !== 'STYLE' && tag !== 'IMG'), [
    ['DIV', '', 'Reconnecting to Kivo'],
    ['DIV', '__kivo_connectivity_detail__', OFFLINE],
    ['DIV', '', ''],
    ['BUTTON', '__kivo_connectivity_retry__', 'Retry Now'],
  ]);
  const style = overlay.children.find((child) => child.tagName === 'STYLE');
  assert.match(style.textContent, /@keyframes kivoSpin/);
  assert.ok(overlay.children.some((child) => /kivoSpin 0\.8s linear infinite/.test(child.style.animation)));
  // Two checks: at installation and for "Retry Now"; the second evaluation installed nothing.
  assert.equal(page.invoke.calls.length, 2);
});

test('the logo is the built-in image, carried in the script itself', async () => {
  const page = overlayPage({ reachable: 'down' });
  await page.page.settle();
  const image = [...page.page.doc.documentElement.walk()].find((element) => element.tagName === 'IMG');
  const prefix = 'data:image/png;base64,';
  assert.ok(image.src.startsWith(prefix));
  assert.ok(Buffer.from(image.src.slice(prefix.length), 'base64').equals(logo));
  assert.equal(image.style.width, '64px');
  assert.equal(image.style.height, '64px');
  assert.equal(image.style['border-radius'], '14px');
});

test('connectivity events show and hide it; hiding keeps the detail line', async () => {
  const page = overlayPage({ reachable: true });
  await page.page.settle();
  const steps = [
    [{ reachable: false, checked_at_ms: 5, error: 'timed out' }, 'flex', OFFLINE],
    [{ reachable: true, checked_at_ms: 6, error: null }, 'none', OFFLINE],
    [{ reachable: 'yes' }, 'flex', OFFLINE],
    [{ reachable: true }, 'none', OFFLINE],
    [undefined, 'flex', OFFLINE],
  ];
  for (const [payload, display, detail] of steps) {
    page.deliver(payload);
    assert.equal(page.overlay().style.display, display, JSON.stringify(payload));
    assert.equal(page.detail(), detail);
  }
});

test('"Retry Now" checks at once and follows the answer', async () => {
  const page = overlayPage({ reachable: 'down' });
  await page.page.settle();
  page.answerNext(true);
  page.page.byId('__kivo_connectivity_retry__').click();
  await page.page.settle();
  assert.equal(page.invoke.calls.length, 2);
  assert.equal(page.overlay().style.display, 'none');
  page.answerNext('down again');
  page.page.byId('__kivo_connectivity_retry__').click();
  await page.page.settle();
  assert.equal(page.overlay().style.display, 'flex');
});

test('the start page never gets an overlay', async () => {
  for (const flag of [true, 1, 'yes']) {
    const page = overlayPage({ reachable: 'down', globals: { __KIVO_IS_BOOTSTRAP_PAGE__: flag } });
    await page.page.settle();
    assert.equal(page.overlay(), null);
    assert.deepEqual(page.invoke.calls, []);
    assert.deepEqual(page.listeners, []);
  }
  // A false flag is no start page.
  const page = overlayPage({ reachable: 'down', globals: { __KIVO_IS_BOOTSTRAP_PAGE__: false } });
  await page.page.settle();
  assert.equal(page.overlay().style.display, 'flex');
});

test('where the framework refuses both, the overlay stays hidden without a stray rejection', async () => {
  const REFUSED = 'Command check_server_reachable not allowed by ACL';
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    const page = overlayPage({ reachable: REFUSED, listenRefused: true });
    await page.page.advance(60_000);
    assert.equal(page.overlay().style.display, 'none');
    // "Retry Now" is refused the same way and changes nothing.
    page.page.byId('__kivo_connectivity_retry__').click();
    await page.page.settle();
    assert.equal(page.invoke.calls.length, 2);
    assert.equal(page.overlay().style.display, 'none');
    // A probe that really failed still shows it.
    page.answerNext('HEAD failed: refused');
    page.page.byId('__kivo_connectivity_retry__').click();
    await page.page.settle();
    assert.equal(page.overlay().style.display, 'flex');
    assert.equal(page.detail(), OFFLINE);
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
  assert.deepEqual(unhandled, []);
});

test('without the framework\'s functions it checks and listens to nothing', async () => {
  const noInvoke = overlayPage({ withInvoke: false });
  await noInvoke.page.settle();
  assert.equal(noInvoke.overlay(), null);
  assert.deepEqual(noInvoke.listeners.map((l) => l.event), [EVENT]);

  const noListen = overlayPage({ reachable: 'down', withListen: false });
  await noListen.page.settle();
  assert.deepEqual(noListen.invoke.calls.length, 1);
  assert.equal(noListen.overlay().style.display, 'flex');
});

runTests(tests);

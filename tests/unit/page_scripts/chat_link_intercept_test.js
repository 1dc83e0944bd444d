// Usage: node chat_link_intercept_test.js <chat_link_intercept.js as built>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { makePage, recordingInvoke, runTests } = require('./fake_page.js');

const source = fs.readFileSync(process.argv[2], 'utf8');
const CHAT = 'https://chat.kivo.ai/app/c?chatId=7';

function linkPage({ url = CHAT, invoke = recordingInvoke(), open } = {}) {
  const page = makePage({ url, invoke, open });
  page.run(source);
  return { page, invoke };
}

// Clicks an element inside an anchor built from `anchor` attributes; what happened.
async function click(page, attributes, { prevented = false, inner = true, target } = {}) {
  const anchor = page.doc.createElement('a');
  for (const [name, value] of Object.entries(attributes)) anchor.setAttribute(name, value);
  const label = page.doc.createElement('span');
  anchor.appendChild(label);
  page.doc.body.appendChild(anchor);
  const event = {
    type: 'click',
    target: target !== undefined ? target : inner ? label : anchor,
    defaultPrevented: prevented,
    stopped: false,
    preventDefault() {
      this.defaultPrevented = true;
    },
    stopPropagation() {
      this.stopped = true;
    },
  };
  page.fireDocument('click', event);
  await page.settle();
  return event;
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('listens to clicks on the document in the capture phase, once per document', () => {
  const { page } = linkPage();
  page.run(source);
  const listeners = page.documentListeners('click');
  assert.equal(listeners.length, 1);
  assert.equal(listeners[0].capture, true);
});

test('acts only on chat session pages, asked afresh at each click', async () => {
  const cases = [
    { url: 'https://chat.kivo.ai/app?chatId=1', chat: true },
    { url: 'http://127.0.0.1:3000/app/c/d?x=1&chatId=', chat: true },
    { url: 'https://chat.kivo.ai/apps?chatId=1', chat: true },
    { url: 'https://chat.kivo.ai/app', chat: false },
    { url: 'https://chat.kivo.ai/app?chatid=1', chat: false },
    { url: 'https://chat.kivo.ai/chat?chatId=1', chat: false },
    { url: 'https://chat.kivo.ai/x/app?chatId=1', chat: false },
    { url: 'https://chat.kivo.ai/#/app?chatId=1', chat: false },
  ];
  for (const { url, chat } of cases) {
    const { page } = linkPage({ url: 'https://chat.kivo.ai/' });
    page.setUrl(url);
    const event = await click(page, { target: '_blank', href: 'https://example.com/a' });
    assert.equal(event.defaultPrevented, chat, url);
    assert.deepEqual(page.navigations, chat ? ['https://example.com/a'] : [], url);
    assert.equal(page.window.open('https://example.com/b'), chat ? null : 'page-window', url);
  }
});

test('a click on a link with target "_blank" navigates in place or goes to the system', async () => {
  const cases = [
    { attributes: { target: '_blank', href: 'https://example.com/a?b#c' },
      navigated: 'https://example.com/a?b#c' },
    { attributes: { target: '_BLANK', href: 'docs/guide' },
      navigated: 'https://chat.kivo.ai/app/docs/guide' },
    { attributes: { target: '_Blank', href: '/app/d?chatId=8' },
      navigated: 'https://chat.kivo.ai/app/d?chatId=8' },
    { attributes: { target: '_blank', href: 'HTTP://Example.COM' }, navigated: 'http://example.com/' },
    { attributes: { target: '_blank', href: 'mailto:Team@Example.com?subject=hi' },
      browser: 'mailto:Team@Example.com?subject=hi' },
    { attributes: { target: '_blank', href: 'tel:+1-555' }, browser: 'tel:+1-555' },
    { attributes: { target: '_blank', href: '#section' } },
    { attributes: { target: '_blank', href: '' } },
    { attributes: { target: '_blank' } },
    { attributes: { target: '_blank', href: 'javascript:alert(1)' } },
    { attributes: { target: '_blank', href: 'ftp://example.com/f' } },
    { attributes: { target: '_blank', href: 'http://[broken' } },
    { attributes: { target: '_self', href: 'https://example.com/' } },
    { attributes: { target: 'blank', href: 'https://example.com/' } },
    { attributes: { href: 'https://example.com/' } },
  ];
  for (const { attributes, navigated, browser } of cases) {
    const { page, invoke } = linkPage();
    const event = await click(page, attributes);
    const handled = navigated !== undefined || browser !== undefined;
    const name = JSON.stringify(attributes);
    assert.equal(event.defaultPrevented, handled, name);
    assert.equal(event.stopped, handled, name);
    assert.deepEqual(page.navigations, navigated ? [navigated] : [], name);
    assert.deepEqual(invoke.calls, browser ? [{ cmd: 'open_in_browser', args: { url: browser } }] : [],
      name);
  }
});

test('the nearest anchor decides, and only element targets of unprevented clicks count', async () => {
  {
    const { page } = linkPage();
    const outer = page.doc.createElement('a');
    outer.setAttribute('target', '_blank');
    outer.setAttribute('href', 'https://example.com/outer');
    const inner = page.doc.createElement('a');
    inner.setAttribute('href', 'https://example.com/inner');
    const label = page.doc.createElement('b');
    inner.appendChild(label);
    outer.appendChild(inner);
    page.doc.body.appendChild(outer);
    const event = { target: label, defaultPrevented: false, preventDefault() {}, stopPropagation() {} };
    page.fireDocument('click', event);
    assert.deepEqual(page.navigations, []);
  }
  const link = { target: '_blank', href: 'https://example.com/' };
  const prevented = linkPage();
  const already = await click(prevented.page, link, { prevented: true });
  assert.equal(already.stopped, false);
  assert.deepEqual(prevented.page.navigations, []);

  const textNode = linkPage();
  const notElement = await click(textNode.page, link, { target: { nodeType: 3 } });
  assert.equal(notElement.defaultPrevented, false);
  assert.deepEqual(textNode.page.navigations, []);
});

test('window.open calls that would open a new window are taken over', async () => {
  const cases = [
    { args: ['https://example.com/a'], navigated: 'https://example.com/a' },
    { args: ['/x?y=1', '_blank'], navigated: 'https://chat.kivo.ai/x?y=1' },
    { args: ['/x', '_BLANK', 'noopener'], navigated: 'https://chat.kivo.ai/x' },
    { args: ['/x', ''], navigated: 'https://chat.kivo.ai/x' },
    { args: ['/x', 42], navigated: 'https://chat.kivo.ai/x' },
    { args: [new URL('https://example.com/u')], navigated: 'https://example.com/u' },
    { args: ['mailto:a@b.co'], browser: 'mailto:a@b.co' },
    // Taken over but not allowed: nothing happens at all.
    { args: ['ftp://example.com/'] },
    { args: ['javascript:void(0)', '_blank'] },
    // Left to the page's own function, with the same three arguments.
    { args: ['/x', 'report'], replaced: true },
    { args: ['/x', '_self'], replaced: true },
    { args: [''], replaced: true },
    { args: [], replaced: true },
    { args: [undefined, '_blank'], replaced: true },
  ];
  for (const { args, navigated, browser, replaced } of cases) {
    const { page, invoke } = linkPage();
    const name = JSON.stringify(args);
    const result = page.window.open(...args);
    await page.settle();
    assert.equal(result, replaced ? 'page-window' : null, name);
    assert.deepEqual(page.navigations, navigated ? [navigated] : [], name);
    assert.deepEqual(invoke.calls.map((call) => call.args.url), browser ? [browser] : [], name);
    if (replaced) {
      assert.equal(page.openCalls.length, 1, name);
      assert.deepEqual(page.openCalls[0], [args[0], args[1], args[2]], name);
    } else {
      assert.equal(page.openCalls.length, 0, name);
    }
  }
});

test('window.open without a function of the page answers null for calls it does not take', () => {
  const { page } = linkPage({ open: null });
  assert.equal(page.window.open('/x', 'named'), null);
  assert.deepEqual(page.navigations, []);
});

test('mailto and tel fall back to navigating when the shell cannot open them', async () => {
  const cases = [
    { name: 'refused', invoke: recordingInvoke(() => { throw 'Command open_in_browser not allowed by ACL'; }) },
    { name: 'failed', invoke: recordingInvoke(() => { throw new Error('no handler'); }) },
    { name: 'throws at once', invoke: Object.assign(() => { throw new Error('bridge gone'); }, { calls: [] }) },
    { name: 'no invoke', invoke: null },
  ];
  for (const { name, invoke } of cases) {
    const { page } = linkPage({ invoke });
    await click(page, { target: '_blank', href: 'mailto:help@kivo.ai' });
    assert.equal(page.window.open('tel:123'), null);
    await page.settle();
    assert.deepEqual(page.navigations, ['mailto:help@kivo.ai', 'tel:123'], name);
  }
  const answered = linkPage();
  await click(answered.page, { target: '_blank', href: 'mailto:help@kivo.ai' });
  assert.deepEqual(answered.page.navigations, []);
});

test('the internal page object serves when the global page API is missing', async () => {
  const invoke = recordingInvoke();
  const page = makePage({ url: CHAT, invoke, internalsOnly: true });
  page.run(source);
  assert.equal(page.window.open('tel:+49'), null);
  await page.settle();
  assert.deepEqual(invoke.calls, [{ cmd: 'open_in_browser', args: { url: 'tel:+49' } }]);
});

runTests(tests);

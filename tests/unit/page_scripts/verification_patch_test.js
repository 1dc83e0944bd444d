// Usage: node verification_patch_test.js <waiting_on_verification_patch.js as built>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { makePage, runTests, FakeStorage } = require('./fake_page.js');

const source = fs.readFileSync(process.argv[2], 'utf8');
const ORIGIN = 'https://chat.kivo.ai';
const PATH = '/auth/waiting-on-verification';
const PANEL = 'kivo-desktop-verification-actions';
const KEY = 'kivo-desktop:waiting-on-verification:user.name+tag@example.co.uk';
const REPLACED = "If you don't see anything, request another verification email.";
const START = 1_700_000_000_000;

// The chat application's page: the sentence sits two divs deep, the address elsewhere.
const PAGE_BODY = [
  ['div', { id: 'outer' },
    ['div', { id: 'inner' },
      ['p', { id: 'hint', text: "If you don't see anything, check your spam folder." }]]],
  ['p', { id: 'who', text: 'We sent a link to User.Name+Tag@Example.co.uk, please confirm.' }],
];

// Answers of the fake server, by request path: a function of the request giving a response
// ({status, json}) or throwing.
function verificationPage({ path = PATH, body = PAGE_BODY, storage = new FakeStorage(),
  answers = {}, readyState } = {}) {
  const requests = [];
  const pending = [];
  const fetch = (url, init) => {
    requests.push({ url, init: init && JSON.parse(JSON.stringify(init)) });
    const answer = answers[url] || (() => ({ status: 200 }));
    return new Promise((resolve, reject) => {
      pending.push(() => {
        let response;
        try {
          response = answer();
        } catch (error) {
          reject(error);
          return;
        }
        resolve({
          status: response.status,
          ok: response.status >= 200 && response.status <= 299,
          json: () => ('json' in response ? Promise.resolve(response.json)
            : Promise.reject(new SyntaxError('Unexpected token'))),
        });
      });
    });
  };
  const page = makePage({ url: ORIGIN + path, body, storage, fetch, readyState, now: START });
  page.run(source);
  const panel = () => page.byId(PANEL);
  const buttons = () => panel().children.filter((child) => child.tagName === 'BUTTON');
  return {
    page,
    storage,
    requests,
    panel,
    resend: () => buttons()[0],
    button: (label) => buttons().find((button) => button.textContent === label),
    status: () => panel().children[4].textContent,
    // Lets the fake server answer every request made so far.
    async respond() {
      await page.settle();
      while (pending.length > 0) pending.shift()();
      await page.settle();
      await page.settle();
    },
  };
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('mounts its panel on the exact page only, and only with the sentence and an address', async () => {
  const cases = [
    { path: PATH, mounted: true },
    { path: PATH + '?next=1#x', mounted: true },
    { path: PATH + '/', mounted: false },
    { path: '/auth/waiting-on-verification-2', mounted: false },
    { path: '/auth/login', mounted: false },
    { path: PATH, body: [['p', { text: 'Check your inbox at someone@example.com.' }]], mounted: false },
    { path: PATH, body: [['p', { text: "If you don't see anything, wait." }]], mounted: false },
    { path: PATH, body: [['p', { text: "If you don't see anything, write to a@b.c" }]], mounted: false },
    { path: PATH, body: [['span', { text: "If you don't see anything: x@y.io" }]], mounted: true },
    { path: PATH, body: [['section', { text: "If you don't see anything: x@y.io" }]], mounted: false },
  ];
  for (const { path, body, mounted } of cases) {
    const page = verificationPage({ path, body });
    await page.page.settle();
    const name = `${path} ${JSON.stringify(body || 'page')}`;
    assert.equal(page.panel() !== null, mounted, name);
    if (!mounted && body === undefined) {
      assert.equal(page.page.byId('outer').textContent,
        "If you don't see anything, check your spam folder.", name);
    }
  }
});

test('the outermost element holding the sentence gets the new text; the panel joins the body', async () => {
  const page = verificationPage();
  await page.page.settle();
  const outer = page.page.byId('outer');
  assert.equal(outer.textContent, REPLACED);
  assert.equal(outer.children.length, 0);
  const panel = page.panel();
  assert.equal(panel.parentElement, page.page.doc.body);
  assert.deepEqual(panel.children.map((child) => [child.tagName, child.textContent]), [
    ['DIV', 'Verification options'],
    ['BUTTON', 'Resend email'],
    ['BUTTON', 'Back to login'],
    ['BUTTON', 'Create a new account'],
    ['DIV', ''],
  ]);
  for (const button of panel.children.filter((child) => child.tagName === 'BUTTON')) {
    assert.equal(button.type, 'button');
  }
  assert.equal(panel.style['z-index'], '2147483647');
  assert.equal(panel.style.position, 'fixed');
  assert.equal(page.button('Create a new account').style.background, 'transparent');
});

test('a successful resend starts a five-minute wait for the address, counted down each second', async () => {
  const page = verificationPage();
  await page.page.settle();
  page.resend().click();
  assert.equal(page.resend().textContent, 'Sending...');
  assert.equal(page.resend().disabled, true);
  await page.respond();
  assert.deepEqual(page.requests, [{
    url: '/api/auth/request-verify-token',
    init: {
      method: 'POST',
      credentials: 'include',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: 'User.Name+Tag@Example.co.uk' }),
    },
  }]);
  assert.equal(page.status(), 'Verification email sent.');
  assert.equal(page.storage.getItem(KEY), String(START + 300000));
  const expectations = [
    [0, 'Resend email in 5:00', true],
    [1000, 'Resend email in 4:59', true],
    [238_999, 'Resend email in 1:01', true],
    [60_000, 'Resend email in 0:01', true],
    [1000, 'Resend email', false],
  ];
  for (const [ms, text, disabled] of expectations) {
    await page.page.advance(ms);
    assert.equal(page.resend().textContent, text, `after ${ms}`);
    assert.equal(page.resend().disabled, disabled, text);
    assert.equal(page.resend().style.opacity, disabled ? '0.6' : '1', text);
    assert.equal(page.resend().style.cursor, disabled ? 'not-allowed' : 'pointer', text);
  }
  assert.equal(page.storage.getItem(KEY), null);
});

test('two quick clicks and clicks during the wait send no further request', async () => {
  const page = verificationPage();
  await page.page.settle();
  page.resend().click();
  page.resend().click();
  await page.respond();
  page.resend().click();
  await page.page.advance(299_000);
  page.resend().click();
  await page.respond();
  assert.equal(page.requests.length, 1);
});

test('a failed resend says why and leaves the button usable', async () => {
  const cases = [
    { answer: () => ({ status: 429, json: { detail: 'Too many requests' } }), detail: 'Too many requests' },
    { answer: () => ({ status: 400, json: { detail: '  spaced  ' } }), detail: '  spaced  ' },
    { answer: () => ({ status: 500, json: { detail: ' \t ' } }), detail: 'unknown error' },
    { answer: () => ({ status: 500, json: { detail: 5 } }), detail: 'unknown error' },
    { answer: () => ({ status: 502, json: ['detail'] }), detail: 'unknown error' },
    { answer: () => ({ status: 503 }), detail: 'unknown error' },
    { answer: () => ({ status: 300, json: { detail: 'moved' } }), detail: 'moved' },
    { answer: (page) => { throw page.evaluate("new TypeError('Failed to fetch')"); }, detail: 'Failed to fetch' },
    { answer: () => { throw 'offline'; }, detail: 'unknown error' },
  ];
  for (const { answer, detail } of cases) {
    let page;
    page = verificationPage({ answers: { '/api/auth/request-verify-token': () => answer(page.page) } });
    await page.page.settle();
    page.resend().click();
    await page.respond();
    assert.equal(page.status(), `Failed to send verification email: ${detail}`, detail);
    assert.equal(page.resend().textContent, 'Resend email');
    assert.equal(page.resend().disabled, false);
    assert.equal(page.storage.getItem(KEY), null);
  }
});

test('a stored wait is shared by the address in any case; values that are no time mean none', async () => {
  const cases = [
    { stored: String(START + 120_500), text: 'Resend email in 2:01', kept: true },
    { stored: String(START + 1), text: 'Resend email in 0:01', kept: true },
    { stored: String(START), text: 'Resend email', kept: false },
    { stored: String(START - 5), text: 'Resend email', kept: false },
    { stored: 'soon', text: 'Resend email', kept: true },
    { stored: '0', text: 'Resend email', kept: true },
    { stored: '-7', text: 'Resend email', kept: true },
    { stored: 'Infinity', text: 'Resend email', kept: true },
  ];
  for (const { stored, text, kept } of cases) {
    const storage = new FakeStorage({ [KEY]: stored });
    const page = verificationPage({ storage });
    await page.page.settle();
    assert.equal(page.resend().textContent, text, stored);
    // An ended wait is removed when it is found; a value that is no time is left alone.
    assert.equal(storage.getItem(KEY), kept ? stored : null, stored);
    page.resend().click();
    await page.respond();
    const waiting = text !== 'Resend email';
    assert.equal(page.requests.length, waiting ? 0 : 1, stored);
    assert.equal(storage.getItem(KEY), waiting ? stored : String(START + 300000), stored);
  }
});

test('"Back to login" and "Create a new account" log out, then leave whatever the logout did', async () => {
  const outcomes = [
    () => ({ status: 200 }),
    () => ({ status: 500 }),
    () => { throw new Error('offline'); },
  ];
  for (const [label, target] of [['Back to login', '/auth/login'], ['Create a new account', '/auth/signup']]) {
    for (const outcome of outcomes) {
      const page = verificationPage({ answers: { '/auth/logout': outcome } });
      await page.page.settle();
      page.button(label).click();
      await page.page.settle();
      assert.deepEqual(page.page.navigations, [], 'waits for the logout');
      await page.respond();
      assert.deepEqual(page.requests, [{ url: '/auth/logout', init: { method: 'POST', credentials: 'include' } }]);
      assert.deepEqual(page.page.navigations, [`${target}?disableAutoRedirect=true`], label);
    }
  }
});

test('a page that drops the panel, or routes to the page later, gets it at its next change', async () => {
  const page = verificationPage();
  await page.page.settle();
  page.resend().click();
  await page.respond();
  await page.page.advance(10_000);
  page.panel().remove();
  await page.page.settle();
  assert.equal(page.resend().textContent, 'Resend email in 4:50');
  assert.equal(page.status(), '');
  const panels = [...page.page.doc.documentElement.walk()].filter((element) => element.id === PANEL);
  assert.equal(panels.length, 1);

  const routed = verificationPage({ path: '/auth/signup' });
  await routed.page.settle();
  assert.equal(routed.panel(), null);
  routed.page.setUrl(ORIGIN + PATH);
  routed.page.doc.body.appendChild(routed.page.doc.createElement('div'));
  await routed.page.settle();
  assert.notEqual(routed.panel(), null);
});

test('a document still loading mounts when its content has been parsed; installs once', async () => {
  const page = verificationPage({ readyState: 'loading', body: [] });
  page.page.run(source);
  assert.equal(page.page.documentListeners('DOMContentLoaded').length, 1);
  const doc = page.page.doc;
  // The parser adds the content without the observer having seen the nodes yet.
  for (const spec of PAGE_BODY) {
    const element = doc.createElement(spec[0]);
    element.ownText = "If you don't see anything, a@example.org";
    doc.body.children.push(element);
    element.parentElement = doc.body;
  }
  assert.equal(page.panel(), null);
  page.page.fireDocument('DOMContentLoaded', {});
  assert.notEqual(page.panel(), null);
});

runTests(tests);

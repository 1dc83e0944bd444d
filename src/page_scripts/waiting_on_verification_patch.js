// On the chat server's "waiting on verification" page, adds a panel of actions: send the
// verification e-mail again (at most once every five minutes per address, remembered in the
// origin's local storage so reloads and restarts keep the wait), go back to the login page,
// or start a new account; the last two log the current session out first.
(function () {
  'use strict';

  if (window.__KIVO_DESKTOP_WAITING_ON_VERIFICATION_PATCH__) {
    return;
  }
  window.__KIVO_DESKTOP_WAITING_ON_VERIFICATION_PATCH__ = true;

  const PAGE_PATH = '/auth/waiting-on-verification';
  const PANEL_ID = 'kivo-desktop-verification-actions';
  const SENTENCE = "If you don't see anything";
  const SENTENCE_REPLACEMENT = "If you don't see anything, request another verification email.";
  const RESEND_COOLDOWN_MS = 5 * 60 * 1000;
  const STORAGE_PREFIX = 'kivo-desktop:waiting-on-verification:';
  const EMAIL_PATTERN = /[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}/i;
  const AFTER_LOGOUT_QUERY = '?disableAutoRedirect=true';

  const BUTTON_STYLE = [
    'width:100%', 'min-height:40px', 'border-radius:10px', 'padding:10px 14px',
    'font-size:14px', 'font-weight:600', 'cursor:pointer', 'transition:opacity 120ms ease',
    'border:1px solid rgba(255,255,255,0.12)', 'box-sizing:border-box',
  ];
  const BUTTON_VARIANTS = {
    secondary: ['background:rgba(255,255,255,0.08)', 'color:#f5f5f5'],
    tertiary: ['background:transparent', 'color:#cfcfcf'],
  };
  const PANEL_STYLE = [
    'display:flex', 'flex-direction:column', 'gap:12px', 'position:fixed', 'left:50%',
    'top:50%', 'transform:translate(-50%, -50%)', 'z-index:2147483647',
    'width:calc(100vw - 32px)', 'max-width:340px', 'padding:16px', 'border-radius:14px',
    'background:rgba(24, 24, 32, 0.96)', 'border:1px solid rgba(255,255,255,0.08)',
    'box-shadow:0 18px 48px rgba(0,0,0,0.45)', 'box-sizing:border-box',
  ];

  // ---- cooldown per address ------------------------------------------------------------------

  function storageKey(email) {
    return STORAGE_PREFIX + email.toLowerCase();
  }

  function readStored(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (error) {
      return null;
    }
  }

  function removeStored(key) {
    try {
      window.localStorage.removeItem(key);
    } catch (error) {
      // Without storage there is no record to remove.
    }
  }

  function startCooldown(email) {
    try {
      window.localStorage.setItem(storageKey(email), String(Date.now() + RESEND_COOLDOWN_MS));
    } catch (error) {
      // Without storage the button is usable again at once.
    }
  }

  function remainingCooldownMs(email) {
    const key = storageKey(email);
    const stored = readStored(key);
    if (stored === null) {
      return 0;
    }
    const end = Number(stored);
    if (!Number.isFinite(end) || end <= 0) {
      return 0;
    }
    const remaining = Math.max(0, end - Date.now());
    if (remaining === 0) {
      removeStored(key);
    }
    return remaining;
  }

  function formatRemaining(ms) {
    const seconds = Math.ceil(ms / 1000);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  // ---- the page ------------------------------------------------------------------------------

  function findEmail() {
    const body = document.body;
    const text = typeof body.innerText === 'string' ? body.innerText : body.textContent || '';
    const match = EMAIL_PATTERN.exec(text);
    return match ? match[0] : null;
  }

  // The first in document order, so where the sentence sits inside nested divs the outermost
  // one is chosen.
  function findReferenceElement() {
    for (const candidate of document.querySelectorAll('div, p, span')) {
      if ((candidate.textContent || '').includes(SENTENCE)) {
        return candidate;
      }
    }
    return null;
  }

  function makeButton(label, variant) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.style.cssText = BUTTON_STYLE.concat(BUTTON_VARIANTS[variant]).join(';');
    return button;
  }

  async function failureDetail(response) {
    try {
      const body = await response.json();
      if (body && typeof body.detail === 'string' && body.detail.trim() !== '') {
        return body.detail;
      }
    } catch (error) {
      // Not JSON: no detail.
    }
    return 'unknown error';
  }

  async function logOutThenGo(path) {
    try {
      await fetch('/auth/logout', { method: 'POST', credentials: 'include' });
    } catch (error) {
      // The navigation goes ahead whatever the logout did.
    }
    window.location.assign(path + AFTER_LOGOUT_QUERY);
  }

  function buildPanel(email) {
    const panel = document.createElement('div');
    panel.id = PANEL_ID;
    panel.style.cssText = PANEL_STYLE.join(';');

    const title = document.createElement('div');
    title.textContent = 'Verification options';
    title.style.cssText = 'font-size:13px;font-weight:700;color:#f5f5f5';

    const resendButton = makeButton('Resend email', 'secondary');
    const loginButton = makeButton('Back to login', 'secondary');
    const signupButton = makeButton('Create a new account', 'tertiary');

    const status = document.createElement('div');
    status.style.cssText = 'font-size:12px;color:#b8b8b8;min-height:18px';
    status.textContent = '';

    let sending = false;

    function syncResendButton() {
      const remaining = remainingCooldownMs(email);
      const disabled = sending || remaining > 0;
      resendButton.disabled = disabled;
      resendButton.style.opacity = disabled ? '0.6' : '1';
      resendButton.style.cursor = disabled ? 'not-allowed' : 'pointer';
      if (sending) {
        resendButton.textContent = 'Sending...';
      } else if (remaining > 0) {
        resendButton.textContent = 'Resend email in ' + formatRemaining(remaining);
      } else {
        resendButton.textContent = 'Resend email';
      }
    }

    async function resend() {
      if (sending || remainingCooldownMs(email) > 0) {
        return;
      }
      sending = true;
      syncResendButton();
      try {
        const response = await fetch('/api/auth/request-verify-token', {
          method: 'POST',
          credentials: 'include',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ email: email }),
        });
        if (response.status >= 200 && response.status <= 299) {
          startCooldown(email);
          status.textContent = 'Verification email sent.';
        } else {
          status.textContent = 'Failed to send verification email: ' +
            await failureDetail(response);
        }
      } catch (error) {
        const detail = error instanceof Error ? error.message : 'unknown error';
        status.textContent = 'Failed to send verification email: ' + detail;
      } finally {
        sending = false;
        syncResendButton();
      }
    }

    resendButton.addEventListener('click', () => {
      resend();
    });
    loginButton.addEventListener('click', () => {
      logOutThenGo('/auth/login');
    });
    signupButton.addEventListener('click', () => {
      logOutThenGo('/auth/signup');
    });

    panel.appendChild(title);
    panel.appendChild(resendButton);
    panel.appendChild(loginButton);
    panel.appendChild(signupButton);
    panel.appendChild(status);
    return { panel: panel, syncResendButton: syncResendButton };
  }

  function mountPatch() {
    if (window.location.pathname !== PAGE_PATH || !document.body) {
      return;
    }
    const email = findEmail();
    if (!email) {
      return;
    }
    if (document.getElementById(PANEL_ID)) {
      return;
    }
    const reference = findReferenceElement();
    if (!reference) {
      return;
    }
    reference.textContent = SENTENCE_REPLACEMENT;
    const built = buildPanel(email);
    built.syncResendButton();
    setInterval(built.syncResendButton, 1000);
    document.body.appendChild(built.panel);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', mountPatch, { once: true });
  } else {
    mountPatch();
  }
  // The chat application routes on the client: the page may arrive, or redraw itself without
  // the panel, long after the document loaded.
  if (typeof MutationObserver === 'function' && document.documentElement) {
    new MutationObserver(mountPatch).observe(document.documentElement, {
      childList: true,
      subtree: true,
    });
  }
})();

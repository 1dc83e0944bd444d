// A full-window "Reconnecting to Kivo" overlay while the chat server cannot be reached. It
// checks once when installed, follows the shell's connectivity events and offers "Retry Now".
// The start page shows its own offline state and gets no overlay. The markers in double
// braces are filled in when the program is built.
(function () {
  'use strict';

  if (window.__KIVO_CONNECTIVITY_OVERLAY_INSTALLED__) {
    return;
  }
  window.__KIVO_CONNECTIVITY_OVERLAY_INSTALLED__ = true;

  const OVERLAY_ID = '__kivo_connectivity_overlay__';
  const DETAIL_ID = '__kivo_connectivity_detail__';
  const RETRY_ID = '__kivo_connectivity_retry__';
  const CONNECTIVITY_EVENT = 'kivo://connectivity-changed';
  const LOGO_DATA_URL = '{{KIVO_LOGO_DATA_URL}}';
  // Always the public server's name, whichever server is configured.
  const OFFLINE_TEXT = 'No connection to ' + '{{KIVO_PUBLIC_CHAT_HOST}}';

  {{KIVO_GET_INVOKE}}

  function getListen() {
    const api = window.__HOSTKIT__;
    if (api && api.event && typeof api.event.listen === 'function') {
      return api.event.listen;
    }
    return null;
  }

  function element(tag, styles, text) {
    const node = document.createElement(tag);
    node.style.cssText = styles.join(';');
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function buildOverlay() {
    const overlay = element('div', [
      'position:fixed', 'inset:0', 'z-index:2147483647', 'display:none',
      'flex-direction:column', 'align-items:center', 'justify-content:center',
      'background:linear-gradient(135deg, #1a1a2e 0%, #16213e 100%)', 'color:#ffffff',
      'text-align:center',
      'font-family:system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
    ]);
    overlay.id = OVERLAY_ID;

    const keyframes = document.createElement('style');
    keyframes.textContent = '@keyframes kivoSpin { from { transform: rotate(0deg); } ' +
      'to { transform: rotate(360deg); } }';

    const logo = element('img', [
      'width:64px', 'height:64px', 'border-radius:14px', 'margin-bottom:20px',
    ]);
    logo.src = LOGO_DATA_URL;
    logo.alt = 'Kivo';

    const title = element('div', ['font-size:22px', 'font-weight:600', 'margin-bottom:8px'],
      'Reconnecting to Kivo');

    const detail = element('div', ['font-size:14px', 'opacity:0.7', 'margin-bottom:20px'],
      'Checking your connection\u2026');
    detail.id = DETAIL_ID;

    const spinner = element('div', [
      'width:28px', 'height:28px', 'box-sizing:border-box', 'border-radius:50%',
      'border:3px solid rgba(255, 255, 255, 0.25)', 'border-top-color:#ffffff',
      'animation:kivoSpin 0.8s linear infinite', 'margin-bottom:20px',
    ]);

    const retry = element('button', [
      'padding:8px 18px', 'border-radius:8px', 'border:1px solid rgba(255, 255, 255, 0.3)',
      'background:rgba(255, 255, 255, 0.1)', 'color:#ffffff', 'font-size:14px',
      'cursor:pointer',
    ], 'Retry Now');
    retry.id = RETRY_ID;
    retry.type = 'button';
    retry.addEventListener('click', () => {
      checkNow();
    });

    overlay.appendChild(keyframes);
    overlay.appendChild(logo);
    overlay.appendChild(title);
    overlay.appendChild(detail);
    overlay.appendChild(spinner);
    overlay.appendChild(retry);
    document.documentElement.appendChild(overlay);
    return overlay;
  }

  function overlayElement() {
    return document.getElementById(OVERLAY_ID) || buildOverlay();
  }

  function show(detailText) {
    const overlay = overlayElement();
    overlay.style.display = 'flex';
    if (detailText !== undefined) {
      const detail = document.getElementById(DETAIL_ID);
      if (detail) {
        detail.textContent = detailText;
      }
    }
  }

  function hide() {
    overlayElement().style.display = 'none';
  }

  // The framework refuses the check in windows and on servers its grants do not name; that
  // says nothing about the server, so the overlay stays hidden. Only a probe that really
  // failed shows it.
  const REFUSED_TEXT = 'Command check_server_reachable not allowed by ACL';

  function checkNow() {
    const invoke = getInvoke();
    if (!invoke) {
      return Promise.resolve();
    }
    return Promise.resolve()
      .then(() => invoke('check_server_reachable'))
      .then(() => hide(), (error) => {
        if (error === REFUSED_TEXT) {
          hide();
        } else {
          show(OFFLINE_TEXT);
        }
      });
  }

  function onConnectivityChanged(message) {
    const payload = message ? message.payload : undefined;
    if (payload && payload.reachable === true) {
      hide();
    } else {
      show(OFFLINE_TEXT);
    }
  }

  if (window.__KIVO_IS_BOOTSTRAP_PAGE__) {
    return;
  }
  checkNow();
  const listen = getListen();
  if (!listen) {
    return;
  }
  Promise.resolve()
    .then(() => listen(CONNECTIVITY_EVENT, onConnectivityChanged))
    .catch(() => {});
})();

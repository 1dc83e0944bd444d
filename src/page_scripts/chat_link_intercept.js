// On chat session pages, links and window-open calls that would open a new window navigate
// this document instead, so the shell's navigation hook decides where they go: a target on
// another origin leaves for the default browser, one on the chat server stays in the window.
// "mailto:" and "tel:" targets go straight to the system's handlers through the shell.
(function () {
  'use strict';

  if (window.__KIVO_CHAT_LINK_INTERCEPT_INSTALLED__) {
    return;
  }
  window.__KIVO_CHAT_LINK_INTERCEPT_INSTALLED__ = true;

  const ALLOWED_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  const SYSTEM_HANDLER_SCHEMES = ['mailto:', 'tel:'];

  {{KIVO_GET_INVOKE}}

  // Asked afresh each time: the chat application routes on the client, so the same document
  // moves in and out of chat sessions.
  function isChatSessionPage() {
    let address;
    try {
      address = new URL(window.location.href);
    } catch (error) {
      return false;
    }
    return address.pathname.startsWith('/app') && address.searchParams.has('chatId');
  }

  // The target resolved against the document's address when its scheme may leave the page;
  // null otherwise.
  function allowedTarget(raw) {
    let target;
    try {
      target = new URL(String(raw), window.location.href);
    } catch (error) {
      return null;
    }
    return ALLOWED_SCHEMES.includes(target.protocol.toLowerCase()) ? target : null;
  }

  function navigateInPlace(address) {
    window.location.assign(address);
  }

  function openTarget(target) {
    const address = target.href;
    if (!SYSTEM_HANDLER_SCHEMES.includes(target.protocol.toLowerCase())) {
      navigateInPlace(address);
      return;
    }
    const invoke = getInvoke();
    if (!invoke) {
      navigateInPlace(address);
      return;
    }
    // Without the shell's help the navigation hook still hands the address to the system.
    Promise.resolve()
      .then(() => invoke('open_in_browser', { url: address }))
      .catch(() => navigateInPlace(address));
  }

  document.addEventListener('click', (event) => {
    if (!isChatSessionPage() || event.defaultPrevented) {
      return;
    }
    const element = event.target;
    if (typeof Element === 'undefined' || !(element instanceof Element)) {
      return;
    }
    const anchor = element.closest('a');
    if (!anchor) {
      return;
    }
    if ((anchor.getAttribute('target') || '').toLowerCase() !== '_blank') {
      return;
    }
    const href = anchor.getAttribute('href');
    if (!href || href.startsWith('#')) {
      return;
    }
    const target = allowedTarget(href);
    if (!target) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    openTarget(target);
  }, true);

  const replacedOpen = window.open;
  window.open = function (url, name, features) {
    if (isChatSessionPage()) {
      const targetName = typeof name === 'string' ? name.toLowerCase() : '';
      const address = url === undefined || url === null ? '' : String(url);
      if ((targetName === '' || targetName === '_blank') && address !== '') {
        const target = allowedTarget(address);
        if (target) {
          openTarget(target);
        }
        return null;
      }
    }
    if (typeof replacedOpen !== 'function') {
      return null;
    }
    return replacedOpen.call(window, url, name, features);
  };
})();

// Draws a draggable title bar across the top of the page and squeezes the page's content
// below it. The bar follows the page's light or dark theme and comes back when the page
// removes it.
(function () {
  'use strict';

  const TITLEBAR_ID = 'kivo-desktop-titlebar';
  const TITLEBAR_HEIGHT = 36;
  const STYLE_ID = 'kivo-desktop-titlebar-style';
  const VIEWPORT_VAR = '--kivo-desktop-viewport-height';
  const TITLEBAR_HEIGHT_VAR = '--kivo-desktop-titlebar-height';
  const SAFE_HEIGHT_VAR = '--kivo-desktop-safe-height';
  const DRAG_REGION_ATTRIBUTE = 'data-hostkit-drag-region';

  // A mouse-down on one of these keeps its own meaning instead of dragging the window.
  const NO_DRAG_TAGS = new Set(['BUTTON', 'INPUT', 'TEXTAREA', 'A', 'SELECT', 'OPTION']);

  const FAST_THEME_CHECK_MS = 300;
  const FAST_THEME_CHECK_PERIOD_MS = 30000;
  const SLOW_THEME_CHECK_MS = 2000;
  const KEEP_ALIVE_MS = 1500;

  const THEMES = {
    dark: {
      background:
        'linear-gradient(180deg, rgba(18, 18, 18, 0.82) 0%, rgba(18, 18, 18, 0.72) 100%)',
      borderBottom: '1px solid rgba(255, 255, 255, 0.08)',
      boxShadow: '0 8px 28px rgba(0, 0, 0, 0.2)',
    },
    light: {
      background:
        'linear-gradient(180deg, rgba(255, 255, 255, 0.94) 0%, rgba(255, 255, 255, 0.78) 100%)',
      borderBottom: '1px solid rgba(0, 0, 0, 0.06)',
      boxShadow: '0 8px 28px rgba(0, 0, 0, 0.04)',
    },
  };

  const SAFE_HEIGHT = 'var(' + SAFE_HEIGHT_VAR + ')';
  const VIEWPORT_HEIGHT = 'var(' + VIEWPORT_VAR + ')';

  const STYLE_TEXT = [
    ':root {',
    '  ' + TITLEBAR_HEIGHT_VAR + ': ' + TITLEBAR_HEIGHT + 'px;',
    '  ' + VIEWPORT_VAR + ': 100vh;',
    '  ' + SAFE_HEIGHT_VAR + ': calc(' + VIEWPORT_HEIGHT + ' - var(' + TITLEBAR_HEIGHT_VAR + '));',
    '}',
    '@supports (height: 100dvh) {',
    '  :root { ' + VIEWPORT_VAR + ': 100dvh; }',
    '}',
    'html, body {',
    '  height: ' + VIEWPORT_HEIGHT + ';',
    '  min-height: ' + VIEWPORT_HEIGHT + ';',
    '  margin: 0;',
    '  padding: 0;',
    '  overflow: hidden;',
    '}',
    'body {',
    '  padding-top: var(' + TITLEBAR_HEIGHT_VAR + ') !important;',
    '  box-sizing: border-box;',
    '}',
    'body > div#__next, body > div#root, body > main {',
    '  height: ' + SAFE_HEIGHT + ';',
    '  min-height: ' + SAFE_HEIGHT + ';',
    '  overflow: auto;',
    '}',
    '.h-screen { height: ' + SAFE_HEIGHT + ' !important; }',
    '.min-h-screen { min-height: ' + SAFE_HEIGHT + ' !important; }',
    '.max-h-screen { max-height: ' + SAFE_HEIGHT + ' !important; }',
    '#' + TITLEBAR_ID + ' {',
    '  cursor: default;',
    '  user-select: none;',
    '  -webkit-user-select: none;',
    '  -webkit-app-region: drag;',
    '  app-region: drag;',
    '  background: rgba(255, 255, 255, 0.85);',
    '  height: var(' + TITLEBAR_HEIGHT_VAR + ');',
    '}',
    '.dark #' + TITLEBAR_ID + ' {',
    '  background: ' + THEMES.dark.background + ';',
    '  border-bottom-color: rgba(255, 255, 255, 0.08);',
    '}',
  ].join('\n');

  let lastTheme = null;

  function currentTheme() {
    const root = document.documentElement;
    const body = document.body;
    const dark =
      (root && root.classList.contains('dark')) || (body && body.classList.contains('dark'));
    return dark ? 'dark' : 'light';
  }

  function applyTheme() {
    const bar = document.getElementById(TITLEBAR_ID);
    if (!bar) {
      return;
    }
    const theme = currentTheme();
    const look = THEMES[theme];
    bar.style.background = look.background;
    bar.style.borderBottom = look.borderBottom;
    bar.style.boxShadow = look.boxShadow;
    lastTheme = theme;
  }

  function applyThemeIfChanged() {
    if (currentTheme() !== lastTheme) {
      applyTheme();
    }
  }

  function getInvoke() {
    const api = window.__HOSTKIT__;
    if (api && api.core && typeof api.core.invoke === 'function') {
      return api.core.invoke;
    }
    if (api && typeof api.invoke === 'function') {
      return api.invoke;
    }
    const internals = window.__HOSTKIT_INTERNALS__;
    if (internals && typeof internals.invoke === 'function') {
      return internals.invoke;
    }
    return null;
  }

  function getCurrentWindow() {
    const api = window.__HOSTKIT__;
    const windowApi = api && api.window;
    if (!windowApi) {
      return null;
    }
    if (typeof windowApi.getCurrentWindow === 'function') {
      return windowApi.getCurrentWindow();
    }
    return windowApi.appWindow || null;
  }

  async function startWindowDrag(event) {
    if (event.button !== 0) {
      return;
    }
    const target = event.target;
    if (target && NO_DRAG_TAGS.has(target.tagName)) {
      return;
    }
    event.preventDefault();

    const invoke = getInvoke();
    if (invoke) {
      try {
        await invoke('start_drag_window');
        return;
      } catch (error) {
        // Falls back to the framework's own window dragging below.
      }
    }
    try {
      const currentWindow = getCurrentWindow();
      if (currentWindow && typeof currentWindow.startDragging === 'function') {
        await currentWindow.startDragging();
      }
    } catch (error) {
      // Nothing else can move the window; the click stays a click.
    }
  }

  function createTitleBar() {
    const bar = document.createElement('div');
    bar.id = TITLEBAR_ID;
    bar.setAttribute(DRAG_REGION_ATTRIBUTE, '');
    const style = bar.style;
    style.position = 'fixed';
    style.top = '0';
    style.left = '0';
    style.right = '0';
    style.height = TITLEBAR_HEIGHT + 'px';
    style.zIndex = '999999';
    style.display = 'flex';
    style.alignItems = 'center';
    style.justifyContent = 'center';
    style.cursor = 'default';
    style.userSelect = 'none';
    style.webkitUserSelect = 'none';
    style.fontFamily = "'Hanken Grotesk', -apple-system, BlinkMacSystemFont, sans-serif";
    style.backdropFilter = 'blur(18px) saturate(180%)';
    style.webkitBackdropFilter = 'blur(18px) saturate(180%)';
    style.setProperty('-webkit-app-region', 'drag');
    style.padding = '0 12px';
    style.transition = 'background 0.3s ease, border-bottom 0.3s ease, box-shadow 0.3s ease';
    bar.addEventListener('mousedown', startWindowDrag);
    return bar;
  }

  function mountTitleBar() {
    const body = document.body;
    if (!body) {
      return;
    }
    const existing = document.getElementById(TITLEBAR_ID);
    if (existing && existing.parentElement === body) {
      applyTheme();
      return;
    }
    if (existing) {
      existing.remove();
    }
    body.insertBefore(createTitleBar(), body.firstChild);
    if (!document.getElementById(STYLE_ID)) {
      const styleElement = document.createElement('style');
      styleElement.id = STYLE_ID;
      styleElement.textContent = STYLE_TEXT;
      (document.head || document.documentElement).appendChild(styleElement);
    }
    applyTheme();
    setTimeout(applyTheme, 0);
  }

  function setViewportHeight() {
    const root = document.documentElement;
    if (!root) {
      return;
    }
    const height = window.visualViewport
      ? window.visualViewport.height
      : root.clientHeight || window.innerHeight;
    if (height) {
      root.style.setProperty(VIEWPORT_VAR, height + 'px');
    }
  }

  function watchViewport() {
    window.addEventListener('resize', setViewportHeight, { passive: true });
    if (window.visualViewport) {
      window.visualViewport.addEventListener('resize', setViewportHeight, { passive: true });
    }
  }

  function watchTheme() {
    applyThemeIfChanged();
    const observer = new MutationObserver(applyThemeIfChanged);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    if (document.body) {
      observer.observe(document.body, { attributes: true, attributeFilter: ['class'] });
    }
    // Pages often set their theme class a little after load; look closely at first.
    const fastCheck = setInterval(applyThemeIfChanged, FAST_THEME_CHECK_MS);
    setTimeout(() => {
      clearInterval(fastCheck);
      setInterval(applyThemeIfChanged, SLOW_THEME_CHECK_MS);
    }, FAST_THEME_CHECK_PERIOD_MS);
  }

  function remountIfMissing() {
    if (!document.getElementById(TITLEBAR_ID)) {
      mountTitleBar();
    }
  }

  function keepAlive() {
    new MutationObserver(remountIfMissing).observe(document.documentElement, {
      childList: true,
      subtree: true,
    });
    setInterval(remountIfMissing, KEEP_ALIVE_MS);
  }

  function start() {
    mountTitleBar();
    setViewportHeight();
    watchTheme();
    watchViewport();
    keepAlive();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    start();
  }
})();

// The framework's global page API: command invocation, callbacks, events, the current window
// and web view, menus and tray icons, and application queries. Added to every page before the
// page's own scripts; the markers in double braces are replaced when the script is added to a
// web view.
(function () {
  'use strict';

  if (window.__HOSTKIT__ && window.__HOSTKIT_INTERNALS__) {
    return;
  }

  const INVOKE_KEY = '{{HOSTKIT_INVOKE_KEY}}';
  const IPC_BASE = '{{HOSTKIT_IPC_BASE}}';
  const CHANNEL_PREFIX = '__CHANNEL__:';
  const DRAG_REGION_ATTRIBUTE = 'data-hostkit-drag-region';

  // ---- callbacks ----------------------------------------------------------------------------

  const callbacks = new Map();

  // Ids are unsigned 32-bit numbers, drawn at random so a page cannot guess another's. They are
  // drawn a batch at a time: every call takes two, and each draw is a trip into the engine.
  const randomIds = new Uint32Array(64);
  let nextRandomId = randomIds.length;

  function newCallbackId() {
    for (;;) {
      if (nextRandomId === randomIds.length) {
        window.crypto.getRandomValues(randomIds);
        nextRandomId = 0;
      }
      const id = randomIds[nextRandomId];
      randomIds[nextRandomId++] = 0;
      if (id !== 0 && !callbacks.has(id)) {
        return id;
      }
    }
  }

  function transformCallback(callback, once) {
    const id = newCallbackId();
    callbacks.set(id, { callback: callback, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    const entry = callbacks.get(id);
    if (!entry) {
      return;
    }
    if (entry.once) {
      callbacks.delete(id);
    }
    if (typeof entry.callback === 'function') {
      entry.callback(value);
    }
  }

  // ---- channels -----------------------------------------------------------------------------

  class Channel {
    constructor(onmessage) {
      this.onmessage = typeof onmessage === 'function' ? onmessage : function () {};
      this.id = transformCallback((message) => this.onmessage(message), false);
    }

    close() {
      unregisterCallback(this.id);
    }

    toJSON() {
      return CHANNEL_PREFIX + this.id;
    }
  }

  // ---- invoke -------------------------------------------------------------------------------

  // The HTTP form is tried first; once it fails to reach the host (a content policy may refuse
  // the connection) the page uses page messages for the rest of its life.
  let httpUsable = true;

  function isRawPayload(payload) {
    return payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
  }

  function postPageMessage(cmd, callback, error, payload) {
    if (!window.ipc || typeof window.ipc.postMessage !== 'function') {
      runCallback(error, 'the page bridge is not available');
      return;
    }
    let body = payload;
    if (isRawPayload(payload)) {
      const bytes = payload instanceof ArrayBuffer
        ? new Uint8Array(payload)
        : new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
      body = Array.from(bytes);
    }
    window.ipc.postMessage(JSON.stringify({
      cmd: cmd,
      callback: callback,
      error: error,
      payload: body,
      invokeKey: INVOKE_KEY,
    }));
  }

  async function readAnswer(response) {
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/json')) {
      return response.json();
    }
    if (type.startsWith('text/')) {
      return response.text();
    }
    return response.arrayBuffer();
  }

  function sendOverHttp(cmd, callback, error, payload, headers) {
    const raw = isRawPayload(payload);
    const requestHeaders = new Headers(headers || {});
    requestHeaders.set('Content-Type', raw ? 'application/octet-stream' : 'application/json');
    requestHeaders.set('Hostkit-Callback', String(callback));
    requestHeaders.set('Hostkit-Error', String(error));
    requestHeaders.set('Hostkit-Invoke-Key', INVOKE_KEY);
    fetch(IPC_BASE + '/' + encodeURIComponent(cmd), {
      method: 'POST',
      body: raw ? payload : JSON.stringify(payload === undefined ? {} : payload),
      headers: requestHeaders,
    }).then(
      (response) => {
        readAnswer(response).then(
          (value) => runCallback(response.ok ? callback : error, value),
          (reason) => runCallback(error, String(reason)));
      },
      () => {
        httpUsable = false;
        postPageMessage(cmd, callback, error, payload);
      });
  }

  function sendIpcMessage(cmd, callback, error, payload, options) {
    if (httpUsable && IPC_BASE.indexOf('://') > 0) {
      sendOverHttp(cmd, callback, error, payload, options && options.headers);
    } else {
      postPageMessage(cmd, callback, error, payload);
    }
  }

  function invoke(cmd, args, options) {
    return new Promise((resolve, reject) => {
      let errorId = 0;
      const callbackId = transformCallback((value) => {
        unregisterCallback(errorId);
        resolve(value);
      }, true);
      errorId = transformCallback((reason) => {
        unregisterCallback(callbackId);
        reject(reason);
      }, true);
      sendIpcMessage(String(cmd), callbackId, errorId, args === undefined ? {} : args, options);
    });
  }

  // ---- events -------------------------------------------------------------------------------

  async function unlisten(event, eventId) {
    await invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  async function listen(event, handler, options) {
    const handlerId = transformCallback(handler, false);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', {
        event: event,
        target: (options && options.target) || { kind: 'Any' },
        handler: handlerId,
      });
    } catch (reason) {
      unregisterCallback(handlerId);
      throw reason;
    }
    return async function () {
      unregisterCallback(handlerId);
      await unlisten(event, eventId);
    };
  }

  async function once(event, handler, options) {
    let stop = null;
    let done = false;
    stop = await listen(event, (message) => {
      if (done) {
        return;
      }
      done = true;
      if (stop) {
        stop().catch(() => {});
      }
      handler(message);
    }, options);
    return stop;
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
  }

  // ---- windows and web views -----------------------------------------------------------------

  // A window addressed by label; no label means the window of the calling page.
  class HostWindow {
    constructor(label) {
      this.label = label === undefined ? null : label;
    }

    query(command, args) {
      return invoke('plugin:window|' + command, Object.assign({ label: this.label }, args || {}));
    }

    innerSize() { return this.query('inner_size'); }
    outerSize() { return this.query('outer_size'); }
    innerPosition() { return this.query('inner_position'); }
    outerPosition() { return this.query('outer_position'); }
    scaleFactor() { return this.query('scale_factor'); }
    isMaximized() { return this.query('is_maximized'); }
    isMinimized() { return this.query('is_minimized'); }
    isVisible() { return this.query('is_visible'); }
    isDecorated() { return this.query('is_decorated'); }
    isFullscreen() { return this.query('is_fullscreen'); }
    isFocused() { return this.query('is_focused'); }
    isEnabled() { return this.query('is_enabled'); }
    toggleMaximize() { return this.query('internal_toggle_maximize'); }
    startDragging() { return this.query('start_dragging'); }

    listen(event, handler) {
      return listen(event, handler, { target: { kind: 'Window', label: this.label } });
    }

    once(event, handler) {
      return once(event, handler, { target: { kind: 'Window', label: this.label } });
    }

    emit(event, payload) { return emit(event, payload); }
  }

  class HostWebview {
    constructor(label) {
      this.label = label === undefined ? null : label;
    }

    size() { return invoke('plugin:webview|webview_size', { label: this.label }); }
    position() { return invoke('plugin:webview|webview_position', { label: this.label }); }
  }

  const currentWindow = new HostWindow(null);
  const currentWebview = new HostWebview(null);

  async function getAllWindows() {
    const labels = await invoke('plugin:window|get_all_windows');
    return labels.map((label) => new HostWindow(label));
  }

  async function getAllWebviews() {
    const views = await invoke('plugin:webview|get_all_webviews');
    return views.map((view) => new HostWebview(view.label));
  }

  // Mouse-down on an element marked as a drag region moves the window; a double click
  // toggles maximizing. Controls keep their own meaning.
  const NO_DRAG_TAGS = new Set(['BUTTON', 'INPUT', 'TEXTAREA', 'A', 'SELECT', 'OPTION']);

  function inDragRegion(target) {
    if (!(target instanceof Element) || NO_DRAG_TAGS.has(target.tagName)) {
      return false;
    }
    return target.closest('[' + DRAG_REGION_ATTRIBUTE + ']') !== null &&
      target.closest('[' + DRAG_REGION_ATTRIBUTE + '="false"]') === null;
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !inDragRegion(event.target)) {
      return;
    }
    if (event.detail === 2) {
      currentWindow.toggleMaximize().catch(() => {});
    } else {
      currentWindow.startDragging().catch(() => {});
    }
  });

  // ---- menus -------------------------------------------------------------------------------

  // Menus and their items are kept by the host and addressed by resource id and kind. An
  // item's `action` is called with its id when the user chooses it, wherever it is shown
  // (application or window menu, context menu, tray menu). Plain objects given as items are
  // made into items first: with `item` a predefined item, with `items` a submenu, with
  // `checked` a check item, with `icon` an icon item, else a plain item. Icons are PNG bytes
  // (an ArrayBuffer, a typed array or an array of numbers) or { rgba, width, height }.

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value));
    }
    if (ArrayBuffer.isView(value)) {
      return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    }
    return value;
  }

  function iconArg(icon) {
    if (icon === undefined || icon === null) {
      return null;
    }
    if (typeof icon === 'object' && icon.rgba !== undefined) {
      return { rgba: bytesOf(icon.rgba), width: icon.width, height: icon.height };
    }
    return bytesOf(icon);
  }

  function windowArg(window) {
    if (window === undefined || window === null) {
      return null;
    }
    return typeof window === 'string' ? window : window.label;
  }

  function actionChannel(action) {
    return typeof action === 'function' ? new Channel(action) : null;
  }

  class MenuResource {
    constructor(rid, id, kind) {
      this.rid = rid;
      this.id = id;
      this.kind = kind;
    }

    call(command, args) {
      return invoke('plugin:menu|' + command,
        Object.assign({ rid: this.rid, kind: this.kind }, args || {}));
    }

    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  // [rid, kind, id] as the host names an object.
  function menuObjectOf(reference) {
    if (!Array.isArray(reference)) {
      return null;
    }
    const Kind = MENU_KINDS[reference[1]];
    return Kind ? new Kind(reference[0], reference[2]) : null;
  }

  async function newMenuObject(Kind, options) {
    const given = Object.assign({}, options || {});
    const handler = actionChannel(given.action);
    delete given.action;
    if (given.items !== undefined) {
      given.items = (await toMenuItems(given.items)).map((item) => [item.rid, item.kind]);
    }
    if (given.icon !== undefined) {
      given.icon = iconArg(given.icon);
    }
    const made = await invoke('plugin:menu|new',
      { kind: Kind.KIND, options: given, handler: handler });
    return new Kind(made[0], made[1]);
  }

  async function toMenuItems(items) {
    const list = Array.isArray(items) ? items : [items];
    return Promise.all(list.map((item) => {
      if (item instanceof MenuResource) {
        return item;
      }
      if (item.item !== undefined) {
        return PredefinedMenuItem.new(item);
      }
      if (item.items !== undefined) {
        return Submenu.new(item);
      }
      if (item.checked !== undefined) {
        return CheckMenuItem.new(item);
      }
      if (item.icon !== undefined) {
        return IconMenuItem.new(item);
      }
      return MenuItem.new(item);
    }));
  }

  class MenuItemBase extends MenuResource {
    text() { return this.call('text'); }
    setText(text) { return this.call('set_text', { text: text }); }
    isEnabled() { return this.call('is_enabled'); }
    setEnabled(enabled) { return this.call('set_enabled', { enabled: enabled }); }
  }

  // What menus and submenus share: their items, and showing them as a context menu.
  const itemsMixin = {
    async append(items) {
      const made = await toMenuItems(items);
      return this.call('append', { items: made.map((item) => [item.rid, item.kind]) });
    },
    async prepend(items) {
      const made = await toMenuItems(items);
      return this.call('prepend', { items: made.map((item) => [item.rid, item.kind]) });
    },
    async insert(items, position) {
      const made = await toMenuItems(items);
      return this.call('insert',
        { items: made.map((item) => [item.rid, item.kind]), position: position });
    },
    remove(item) { return this.call('remove', { item: [item.rid, item.kind] }); },
    async removeAt(position) {
      return menuObjectOf(await this.call('remove_at', { position: position }));
    },
    async items() {
      return (await this.call('items')).map(menuObjectOf);
    },
    async get(id) {
      return menuObjectOf(await this.call('get', { id: id }));
    },
    // `at`: { x, y } in the web view, logical pixels; none: at the pointer.
    popup(at, window) {
      return this.call('popup', { at: at || null, window: windowArg(window) });
    },
  };

  class Menu extends MenuResource {
    constructor(rid, id) { super(rid, id, Menu.KIND); }
    static new(options) { return newMenuObject(Menu, options); }
    // The framework's default application menu, as a menu of the page's.
    static async default() {
      const made = await invoke('plugin:menu|create_default');
      return new Menu(made[0], made[1]);
    }

    // Each answers the menu that was there before (one a page made), or null.
    async setAsAppMenu() {
      return menuObjectOf(await this.call('set_as_app_menu'));
    }
    async setAsWindowMenu(window) {
      return menuObjectOf(await this.call('set_as_window_menu', { window: windowArg(window) }));
    }
  }
  Menu.KIND = 'Menu';
  Object.assign(Menu.prototype, itemsMixin);

  class Submenu extends MenuItemBase {
    constructor(rid, id) { super(rid, id, Submenu.KIND); }
    static new(options) { return newMenuObject(Submenu, options); }
    // Menus of another desktop's menu bar; accepted here and without effect.
    setAsWindowsMenuForNSApp() { return this.call('set_as_windows_menu_for_nsapp'); }
    setAsHelpMenuForNSApp() { return this.call('set_as_help_menu_for_nsapp'); }
  }
  Submenu.KIND = 'Submenu';
  Object.assign(Submenu.prototype, itemsMixin);

  class MenuItem extends MenuItemBase {
    constructor(rid, id, kind) { super(rid, id, kind || MenuItem.KIND); }
    static new(options) { return newMenuObject(MenuItem, options); }
    setAccelerator(accelerator) {
      return this.call('set_accelerator', { accelerator: accelerator || null });
    }
  }
  MenuItem.KIND = 'MenuItem';

  class CheckMenuItem extends MenuItem {
    constructor(rid, id) { super(rid, id, CheckMenuItem.KIND); }
    static new(options) { return newMenuObject(CheckMenuItem, options); }
    isChecked() { return this.call('is_checked'); }
    setChecked(checked) { return this.call('set_checked', { checked: checked }); }
  }
  CheckMenuItem.KIND = 'Check';

  class IconMenuItem extends MenuItem {
    constructor(rid, id) { super(rid, id, IconMenuItem.KIND); }
    static new(options) { return newMenuObject(IconMenuItem, options); }
    setIcon(icon) { return this.call('set_icon', { icon: iconArg(icon) }); }
  }
  IconMenuItem.KIND = 'Icon';

  // `item`: "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo", "Minimize",
  // "Maximize", "Fullscreen", "Hide", "ShowAll", "CloseWindow", "Quit" or "About".
  class PredefinedMenuItem extends MenuResource {
    constructor(rid, id) { super(rid, id, PredefinedMenuItem.KIND); }
    static new(options) { return newMenuObject(PredefinedMenuItem, options); }
    text() { return this.call('text'); }
    setText(text) { return this.call('set_text', { text: text }); }
  }
  PredefinedMenuItem.KIND = 'Predefined';

  const MENU_KINDS = {
    Menu: Menu,
    Submenu: Submenu,
    MenuItem: MenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
  };

  // ---- tray ----------------------------------------------------------------------------------

  // A tray icon made by the page: options { id, icon, menu, tooltip, title, menuOnLeftClick,
  // action }. `action` gets the icon's events ({ type: 'Click' | 'DoubleClick' | 'Enter' |
  // 'Move' | 'Leave', id, button, buttonState }). A page addresses only the tray icons pages
  // made. What a desktop cannot show is refused: a title on Windows, a menu kept from the left
  // click on Linux (its status-notifier protocol opens the menu on every click).
  class TrayIcon {
    constructor(rid, id) {
      this.rid = rid;
      this.id = id;
    }

    static async new(options) {
      const given = Object.assign({}, options || {});
      const handler = actionChannel(given.action);
      delete given.action;
      if (given.icon !== undefined) {
        given.icon = iconArg(given.icon);
      }
      if (given.menu) {
        given.menu = [given.menu.rid, given.menu.kind];
      }
      const made = await invoke('plugin:tray|new', { options: given, handler: handler });
      return new TrayIcon(made[0], made[1]);
    }

    static async getById(id) {
      const rid = await invoke('plugin:tray|get_by_id', { id: id });
      return rid === null ? null : new TrayIcon(rid, id);
    }

    static removeById(id) { return invoke('plugin:tray|remove_by_id', { id: id }); }

    call(command, args) {
      return invoke('plugin:tray|' + command, Object.assign({ rid: this.rid }, args || {}));
    }

    setIcon(icon) { return this.call('set_icon', { icon: iconArg(icon) }); }
    setMenu(menu) { return this.call('set_menu', { menu: menu ? [menu.rid, menu.kind] : null }); }
    setTooltip(tooltip) { return this.call('set_tooltip', { tooltip: tooltip || null }); }
    setTitle(title) { return this.call('set_title', { title: title || null }); }
    setVisible(visible) { return this.call('set_visible', { visible: visible }); }
    setTempDirPath(path) { return this.call('set_temp_dir_path', { path: path || null }); }
    setIconAsTemplate(asTemplate) {
      return this.call('set_icon_as_template', { asTemplate: asTemplate });
    }
    setShowMenuOnLeftClick(onLeft) {
      return this.call('set_show_menu_on_left_click', { onLeft: onLeft });
    }
    close() { return TrayIcon.removeById(this.id); }
  }

  // ---- application queries ---------------------------------------------------------------

  const app = {
    getVersion: () => invoke('plugin:app|version'),
    getName: () => invoke('plugin:app|name'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getHostkitVersion: () => invoke('plugin:app|hostkit_version'),
    getBundleType: () => invoke('plugin:app|bundle_type'),
  };

  const internals = {
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    ipcBase: IPC_BASE,
  };
  Object.defineProperty(window, '__HOSTKIT_INTERNALS__', { value: Object.freeze(internals) });

  window.__HOSTKIT__ = {
    core: {
      invoke: invoke,
      transformCallback: transformCallback,
      Channel: Channel,
    },
    event: {
      listen: listen,
      once: once,
      emit: emit,
      emitTo: emitTo,
    },
    window: {
      getCurrentWindow: () => currentWindow,
      getAllWindows: getAllWindows,
      appWindow: currentWindow,
      Window: HostWindow,
    },
    webview: {
      getCurrentWebview: () => currentWebview,
      getAllWebviews: getAllWebviews,
      Webview: HostWebview,
    },
    app: app,
    menu: {
      Menu: Menu,
      Submenu: Submenu,
      MenuItem: MenuItem,
      CheckMenuItem: CheckMenuItem,
      IconMenuItem: IconMenuItem,
      PredefinedMenuItem: PredefinedMenuItem,
    },
    tray: {
      TrayIcon: TrayIcon,
    },
  };
})();

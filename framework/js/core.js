// The framework's global page API: command invocation, callbacks, events, the current window
// and web view, paths, images, menus, tray icons and the resources the host holds for the page,
// and application queries. Added to every page before the page's own scripts; the markers in
// double braces are replaced when the script is added to a web view.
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

  // What the host evaluates to answer a call, send on a channel or deliver an event: one
  // [id, value] pair, as one argument keeps the host's script cheap for the engine to run.
  function deliver(answer) {
    if (Array.isArray(answer) && answer.length === 2) {
      runCallback(answer[0], answer[1]);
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
    const body = isRawPayload(payload) ? byteArray(payload) : payload;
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
    title() { return this.query('title'); }
    // 'light' or 'dark': the window's own theme, else the system's.
    theme() { return this.query('theme'); }
    isAlwaysOnTop() { return this.query('is_always_on_top'); }
    isResizable() { return this.query('is_resizable'); }
    isMaximizable() { return this.query('is_maximizable'); }
    isMinimizable() { return this.query('is_minimizable'); }
    isClosable() { return this.query('is_closable'); }
    // The display that holds the window, or null (see Monitor below).
    currentMonitor() { return this.query('current_monitor'); }
    // Names of a mobile system's activity and scene: null on the desktop.
    activityName() { return this.query('activity_name'); }
    sceneIdentifier() { return this.query('scene_identifier'); }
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

  // Displays are { name, position: { x, y }, size: { width, height }, workArea: { position,
  // size }, scaleFactor } in physical pixels; name may be null.
  function primaryMonitor() { return invoke('plugin:window|primary_monitor'); }
  function availableMonitors() { return invoke('plugin:window|available_monitors'); }
  // The display at a physical point of the desktop, or null.
  function monitorFromPoint(x, y) {
    return invoke('plugin:window|monitor_from_point', { x: x, y: y });
  }
  // { x, y } in physical pixels.
  function cursorPosition() { return invoke('plugin:window|cursor_position'); }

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

  // ---- resources and images ---------------------------------------------------------------

  // Something the host holds for the page under a resource id until the page closes it.
  class Resource {
    constructor(rid) {
      this.rid = rid;
    }

    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  // Bytes as the host reads them: an array of integers 0..255. Accepts an ArrayBuffer, a typed
  // array or view, or an array.
  function byteArray(bytes) {
    if (bytes instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(bytes));
    }
    if (ArrayBuffer.isView(bytes)) {
      return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    }
    return Array.from(bytes);
  }

  // A picture held by the host: straight RGBA pixels, 8 bits a channel, rows top to bottom.
  // Only PNG files and bytes are decoded.
  class HostImage extends Resource {
    // From RGBA pixels (width x height x 4 bytes).
    static async new(rgba, width, height) {
      return new HostImage(
        await invoke('plugin:image|new', { rgba: byteArray(rgba), width: width, height: height }));
    }

    // From the bytes of a PNG file.
    static async fromBytes(bytes) {
      return new HostImage(await invoke('plugin:image|from_bytes', { bytes: byteArray(bytes) }));
    }

    // From a PNG file on disk.
    static async fromPath(path) {
      return new HostImage(await invoke('plugin:image|from_path', { path: path }));
    }

    // The pixels, as a Uint8Array.
    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }));
    }

    // { width, height } in pixels.
    size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }

  // An image argument as the host reads it (menu and tray icons): an image's resource id, a PNG
  // file's path, PNG bytes, or { rgba, width, height }; null stays null.
  function transformImage(image) {
    if (image === null || image === undefined) {
      return null;
    }
    if (image instanceof HostImage) {
      return image.rid;
    }
    if (typeof image === 'string' || typeof image === 'number') {
      return image;
    }
    if (image instanceof ArrayBuffer || ArrayBuffer.isView(image) || Array.isArray(image)) {
      return byteArray(image);
    }
    return { rgba: byteArray(image.rgba), width: image.width, height: image.height };
  }

  // ---- paths --------------------------------------------------------------------------------

  // The standard folders by number, as resolve_directory takes them. The App* folders are the
  // application's own, named by its identifier.
  const BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23,
  });

  // A folder by its number, with `path` (optional) joined below it. Rejects when the system has
  // no such folder.
  function resolveDirectory(directory, path) {
    return invoke('plugin:path|resolve_directory',
      { directory: directory, path: path === undefined ? null : path });
  }

  // Path texts by the platform's rules ("\\" and "/" on Windows, "/" elsewhere); nothing touches
  // the disk. dirname, basename and extname reject a path that has no such part.
  const path = {
    BaseDirectory: BaseDirectory,
    resolveDirectory: resolveDirectory,
    audioDir: () => resolveDirectory(BaseDirectory.Audio),
    cacheDir: () => resolveDirectory(BaseDirectory.Cache),
    configDir: () => resolveDirectory(BaseDirectory.Config),
    dataDir: () => resolveDirectory(BaseDirectory.Data),
    localDataDir: () => resolveDirectory(BaseDirectory.LocalData),
    documentDir: () => resolveDirectory(BaseDirectory.Document),
    downloadDir: () => resolveDirectory(BaseDirectory.Download),
    pictureDir: () => resolveDirectory(BaseDirectory.Picture),
    publicDir: () => resolveDirectory(BaseDirectory.Public),
    videoDir: () => resolveDirectory(BaseDirectory.Video),
    resourceDir: () => resolveDirectory(BaseDirectory.Resource),
    resolveResource: (resourcePath) => resolveDirectory(BaseDirectory.Resource, resourcePath),
    tempDir: () => resolveDirectory(BaseDirectory.Temp),
    appConfigDir: () => resolveDirectory(BaseDirectory.AppConfig),
    appDataDir: () => resolveDirectory(BaseDirectory.AppData),
    appLocalDataDir: () => resolveDirectory(BaseDirectory.AppLocalData),
    appCacheDir: () => resolveDirectory(BaseDirectory.AppCache),
    appLogDir: () => resolveDirectory(BaseDirectory.AppLog),
    desktopDir: () => resolveDirectory(BaseDirectory.Desktop),
    executableDir: () => resolveDirectory(BaseDirectory.Executable),
    fontDir: () => resolveDirectory(BaseDirectory.Font),
    homeDir: () => resolveDirectory(BaseDirectory.Home),
    runtimeDir: () => resolveDirectory(BaseDirectory.Runtime),
    templateDir: () => resolveDirectory(BaseDirectory.Template),
    // Against the program's current folder, from the right until the path is absolute.
    resolve: (...paths) => invoke('plugin:path|resolve', { paths: paths }),
    normalize: (p) => invoke('plugin:path|normalize', { path: p }),
    join: (...paths) => invoke('plugin:path|join', { paths: paths }),
    dirname: (p) => invoke('plugin:path|dirname', { path: p }),
    // Without the dot: 'html' for 'index.html'.
    extname: (p) => invoke('plugin:path|extname', { path: p }),
    basename: (p, ext) => invoke('plugin:path|basename',
      { path: p, ext: ext === undefined ? null : ext }),
    isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
  };

  // ---- menus -------------------------------------------------------------------------------

  // Menus and their items are kept by the host and addressed by resource id and kind. An
  // item's `action` is called with its id when the user chooses it, wherever it is shown
  // (application or window menu, context menu, tray menu). Plain objects given as items are
  // made into items first: with `item` a predefined item, with `items` a submenu, with
  // `checked` a check item, with `icon` an icon item, else a plain item. Icons are what
  // transformImage takes: an Image, a PNG file's path, PNG bytes or { rgba, width, height }.

  function windowArg(window) {
    if (window === undefined || window === null) {
      return null;
    }
    return typeof window === 'string' ? window : window.label;
  }

  function actionChannel(action) {
    return typeof action === 'function' ? new Channel(action) : null;
  }

  class MenuResource extends Resource {
    constructor(rid, id, kind) {
      super(rid);
      this.id = id;
      this.kind = kind;
    }

    call(command, args) {
      return invoke('plugin:menu|' + command,
        Object.assign({ rid: this.rid, kind: this.kind }, args || {}));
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
      given.icon = transformImage(given.icon);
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
    setIcon(icon) { return this.call('set_icon', { icon: transformImage(icon) }); }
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
  // click on Linux (its status-notifier protocol opens the menu on every click). close() takes
  // the icon away.
  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }

    static async new(options) {
      const given = Object.assign({}, options || {});
      const handler = actionChannel(given.action);
      delete given.action;
      if (given.icon !== undefined) {
        given.icon = transformImage(given.icon);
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

    setIcon(icon) { return this.call('set_icon', { icon: transformImage(icon) }); }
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
  }

  // ---- application queries ---------------------------------------------------------------

  const app = {
    getVersion: () => invoke('plugin:app|version'),
    getName: () => invoke('plugin:app|name'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getHostkitVersion: () => invoke('plugin:app|hostkit_version'),
    // null: the program is not run from an installer's bundle of a known kind.
    getBundleType: () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
  };

  const internals = {
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    deliver: deliver,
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
      currentMonitor: () => currentWindow.currentMonitor(),
      primaryMonitor: primaryMonitor,
      availableMonitors: availableMonitors,
      monitorFromPoint: monitorFromPoint,
      cursorPosition: cursorPosition,
    },
    webview: {
      getCurrentWebview: () => currentWebview,
      getAllWebviews: getAllWebviews,
      Webview: HostWebview,
    },
    app: app,
    path: path,
    image: {
      Image: HostImage,
      transformImage: transformImage,
    },
    resources: {
      Resource: Resource,
      close: (rid) => invoke('plugin:resources|close', { rid: rid }),
    },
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

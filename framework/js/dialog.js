// The "dialog" part of the global page API: message, question and confirmation boxes and the
// folder dialog.
(function () {
  'use strict';

  {{HOSTKIT_PART_PREAMBLE}}

  function boxOptions(options, buttons) {
    const given = typeof options === 'string' ? { title: options } : options || {};
    return { title: given.title, kind: given.kind, buttons: buttons };
  }

  function message(text, options) {
    return invoke('plugin:dialog|message',
      Object.assign({ message: String(text) }, boxOptions(options, 'Ok')));
  }

  function ask(text, options) {
    return invoke('plugin:dialog|message',
      Object.assign({ message: String(text) }, boxOptions(options, 'YesNo')));
  }

  function confirm(text, options) {
    return invoke('plugin:dialog|message',
      Object.assign({ message: String(text) }, boxOptions(options, 'OkCancel')));
  }

  function open(options) {
    return invoke('plugin:dialog|open', { options: options || {} });
  }

  function save(options) {
    return invoke('plugin:dialog|save', { options: options || {} });
  }

  api.dialog = { message: message, ask: ask, confirm: confirm, open: open, save: save };
})();

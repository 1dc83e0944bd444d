// Debug mode only: copies the page's console output, uncaught errors and unhandled rejections
// to the shell's frontend log. Reports are never awaited, and a failed or refused report is
// dropped, so it can never turn into a new report of its own.
(function () {
  'use strict';

  if (window.__KIVO_CONSOLE_CAPTURE__) {
    return;
  }
  window.__KIVO_CONSOLE_CAPTURE__ = true;

  const LEVELS = ['log', 'warn', 'error', 'info', 'debug'];

  {{KIVO_GET_INVOKE}}

  // Set while a report is being built and handed over: console output made meanwhile (by a
  // toJSON method or by the framework itself) is shown but not reported again.
  let reporting = false;

  function report(invoke, level, buildMessage) {
    if (reporting) {
      return;
    }
    reporting = true;
    try {
      const pending = invoke('log_from_frontend', { level: level, message: buildMessage() });
      if (pending && typeof pending.then === 'function') {
        pending.then(undefined, () => {});
      }
    } catch (error) {
      // A report that cannot be built or sent is dropped.
    } finally {
      reporting = false;
    }
  }

  function reportIfPossible(level, buildMessage) {
    const invoke = getInvoke();
    if (invoke) {
      report(invoke, level, buildMessage);
    }
  }

  function describe(value) {
    if (typeof value === 'string') {
      return value;
    }
    try {
      const json = JSON.stringify(value);
      return json === undefined ? '' : json;
    } catch (error) {
      return String(value);
    }
  }

  for (const level of LEVELS) {
    const original = console[level];
    if (typeof original !== 'function') {
      continue;
    }
    console[level] = function (...values) {
      const result = original.apply(console, values);
      reportIfPossible(level, () => values.map(describe).join(' '));
      return result;
    };
  }

  window.addEventListener('error', (event) => {
    reportIfPossible('error', () => '[uncaught] ' + event.message + ' at ' + event.filename + ':' +
      event.lineno + ':' + event.colno);
  });

  window.addEventListener('unhandledrejection', (event) => {
    reportIfPossible('error', () => '[unhandled rejection] ' + String(event.reason));
  });
})();

/*
 * Produces the page-side script that defines the page object. PageObjectScript copies one fixed
 * script and puts the object name, rendered as a script string, where the placeholder stands. The
 * script keeps listeners and waiting callbacks in maps local to its closure. It sends calls as
 * JSON in a cancelable 'lumcef-out' document event and receives events and replies as JSON in
 * 'lumcef-in' events. Every function, and the object on window, is defined through the one
 * readOnly helper.
 */
#include "page_object_script.h"

#include "platform/jsonstring.h"

namespace browserrender {

namespace {

// document, CustomEvent, JSON, defineProperty, isFinite and Function.prototype.call are captured
// when the script runs, so page code that replaces them later does not affect the object.
// callMethod takes a string name with an optional string and/or function; it sends the callback as
// a numbered handle tagged 'f', and any other form answers false without sending. invokeMethod
// tags each argument: 3 is 'i', while 2147483648 and -0 are 'd', and Infinity is 'd' with the text
// "Infinity", turned back into a number by dataObject. send answers true only when a handler
// called preventDefault. A reply deletes its callback before calling it, so a repeat finds
// nothing.
const char kScript[] = R"JS(
(function () {
  'use strict';
  var objectName = %OBJECT_NAME%;
  var doc = document, Custom = CustomEvent, stringify = JSON.stringify, parse = JSON.parse;
  var define = Object.defineProperty, isFinite_ = isFinite, FunctionCall = Function.prototype.call;
  var listeners = new Map();
  var callbacks = new Map();
  var nextHandle = 1;
  var client = {};

  function fail(text) { throw new Error(text); }
  // Read-only, as the engine sets a read-only property: not writable, still enumerable.
  function readOnly(target, key, value) {
    define(target, key, {value: value, writable: false, enumerable: true, configurable: true});
  }
  function call(fn, self, arg) { return FunctionCall.call(fn, self, arg); }
  // A value as the engine's type tests see it: bool, 32-bit integer, other number, string, or else.
  function tagged(value) {
    switch (typeof value) {
      case 'boolean': return {t: 'b', v: value};
      case 'string': return {t: 's', v: value};
      case 'number':
        if ((value | 0) === value && !(value === 0 && 1 / value < 0)) return {t: 'i', v: value};
        return isFinite_(value) ? {t: 'd', v: value} : {t: 'd', v: String(value)};
      case 'undefined': return {t: 'u'};
      default: return value === null ? {t: 'n'} : {t: 'o'};
    }
  }
  // True when the frame's transport took the call.
  function send(name, args) {
    var event = new Custom('lumcef-out', {cancelable: true, detail: stringify({k: 'call', o: objectName, m: name, a: args})});
    return !doc.dispatchEvent(event);
  }
  function dataObject(entries) {
    var data = {};
    for (var i = 0; i < entries.length; ++i) {
      var entry = entries[i];
      var value = entry[2];
      if (entry[1] === 'd' && typeof value === 'string') value = Number(value);
      readOnly(data, entry[0], value);
    }
    return data;
  }

  readOnly(client, 'callMethod', function callMethod() {
    var count = arguments.length;
    if (count < 1 || count > 3 || typeof arguments[0] !== 'string') return false;
    var args = [{t: 's', v: arguments[0]}];
    var callback = null;
    if (count === 2) {
      if (typeof arguments[1] === 'string') args.push({t: 's', v: arguments[1]});
      else if (typeof arguments[1] === 'function') callback = arguments[1];
      else return false;
    } else if (count === 3) {
      if (typeof arguments[1] !== 'string' || typeof arguments[2] !== 'function') return false;
      args.push({t: 's', v: arguments[1]});
      callback = arguments[2];
    }
    if (callback) {
      var handle = nextHandle++;
      callbacks.set(handle, callback);
      args.push({t: 'f', v: handle});
    }
    return send('callMethod', args);
  });
  readOnly(client, 'invokeMethod', function invokeMethod() {
    var args = [];
    for (var i = 0; i < arguments.length; ++i) args.push(tagged(arguments[i]));
    return send('invokeMethod', args);
  });
  readOnly(client, 'addEventListener', function addEventListener(name, listener) {
    if (arguments.length !== 2) fail('Invalid parameters; expecting 2 parameters');
    if (typeof name !== 'string') fail('Invalid parameters; parameter 1 is expecting a string');
    if (typeof listener !== 'function') fail('Invalid parameters; parameter 2 is expecting a function');
    var list = listeners.get(name);
    if (!list) listeners.set(name, [listener]);
    else if (list.indexOf(listener) < 0) list.push(listener);
    return true;
  });
  readOnly(client, 'removeEventListener', function removeEventListener(name, listener) {
    var count = arguments.length;
    if (count !== 1 && count !== 2) fail('Invalid parameters; number of invalid parameters');
    if (typeof name !== 'string') fail('Invalid parameters; parameter 1 is expecting a string');
    if (count === 2 && typeof listener !== 'function') fail('Invalid parameters; parameter 2 is expecting a function');
    if (count === 1) {
      listeners.delete(name);
    } else {
      var list = listeners.get(name);
      if (list) listeners.set(name, list.filter(function (entry) { return entry !== listener; }));
    }
    return true;
  });
  readOnly(client, 'clearEventListener', function clearEventListener() {
    if (arguments.length !== 0) fail('Invalid parameters; number of invalid parameters');
    listeners.clear();
    return true;
  });

  doc.addEventListener('lumcef-in', function (event) {
    var message;
    try { message = parse(event.detail); } catch (e) { return; }
    if (!message || typeof message !== 'object') return;
    if (message.kind === 'event') {
      // The listeners of the moment: what a listener adds or removes counts from the next event on.
      var list = (listeners.get(message.name) || []).slice();
      for (var i = 0; i < list.length; ++i) {
        try { call(list[i], client, dataObject(message.data)); } catch (e) {}
      }
    } else if (message.kind === 'callback') {
      var callback = callbacks.get(message.handle);
      if (!callback) return;
      callbacks.delete(message.handle);
      try { call(callback, client, dataObject(message.data)); } catch (e) {}
    }
  });
  readOnly(window, objectName, client);
})();
)JS";

}  // namespace

std::string PageObjectScript(const std::string& objectName) {
  std::string script = kScript;
  const std::string placeholder = "%OBJECT_NAME%";
  // The placeholder appears once in kScript, so find always succeeds and only that occurrence is
  // replaced. The name goes in as scriptJsonString renders it.
  script.replace(script.find(placeholder), placeholder.size(), platform::scriptJsonString(objectName));
  return script;
}

}  // namespace browserrender

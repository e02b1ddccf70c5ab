/*
 * Builds the scripts that join page documents to the browser, and the channel object that receives
 * their reports. TransportScript fills the host object's name and a per-process secret into the
 * transport and puts the QWebChannel client library in front of it. ErrorWatchScript turns
 * uncaught errors into the DOM events the transport forwards. The top frame's transport posts each
 * report's JSON text to FrameChannel::post, which passes it to the callback given at construction
 * until forget clears it. The deliver signal carries messages and code back to the documents.
 */
#include "pagetransport.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace cefstandin {

namespace {

// The transport. Reports to the host are {"k": kind, "f": frame number, "d": document token, ...}; the
// top frame numbers the frames, 0 itself, and each document makes its own token; "gone" tells that a
// frame's document went, "removed" that the frame itself did. Relay messages are
// {lumcefRelay: {...}}: hello {d, n, u} from a new document, then {f, d, m} (a message) or {f, d, bye};
// the top frame answers ack {f, d, key} and sends deliver {d, key, b} (a message) or {d, key, s} (code
// to run in the document). The engine's error page in the top frame also reports the error it shows
// ({"k": "errorpage", "e": text}). Each relay carries t, a secret
// of the process that only the transports know (the page's worlds see neither the script nor the
// messages the transports post), so a page cannot announce a document or speak for a frame.
const char kTransport[] = R"JS(
(function () {
  'use strict';
  if (window.__lumcefTransport) return;
  Object.defineProperty(window, '__lumcefTransport', {value: true});
  var OUT = 'lumcef-out', IN = 'lumcef-in', RELAY = 'lumcefRelay', SECRET = %SECRET%;
  var topWindow = window.top;
  function makeToken() {
    var words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.prototype.join.call(words, '.');
  }
  var doc = makeToken();
  function deliverHere(body) {
    document.dispatchEvent(new CustomEvent(IN, {detail: JSON.stringify(body)}));
  }
  // Code the browser runs in this document: a script element runs in the page's own world.
  function runHere(code) {
    var script = document.createElement('script');
    script.textContent = code;
    (document.head || document.documentElement).appendChild(script);
    script.remove();
  }
  function arrive(body, code) {
    if (typeof code === 'string') runHere(code); else deliverHere(body);
  }
  function relay(target, payload) {
    var data = {};
    payload.t = SECRET;
    data[RELAY] = payload;
    target.postMessage(data, '*');
  }
  function relayed(event) {
    var data = event.data;
    if (!data || typeof data !== 'object' || !Object.prototype.hasOwnProperty.call(data, RELAY)) return null;
    var payload = data[RELAY];
    return payload && typeof payload === 'object' ? payload : null;
  }
  function fromTransport(payload) { return payload.t === SECRET; }
  var send;
  if (window === topWindow) {
    var host = null, queue = [];
    var frames = new Map();
    var nextFrame = 1;
    var toHost = function (report) {
      var text = JSON.stringify(report);
      if (host) host.post(text); else queue.push(text);
    };
    var numberOf = function (source) {
      if (source === window) return 0;
      var found = -1;
      frames.forEach(function (entry, number) { if (entry.source === source) found = number; });
      return found;
    };
    var ourFrame = function (source) {
      try {
        for (var w = source, depth = 0; w && depth < 64; w = w.parent, ++depth) {
          if (w === window) return source !== window;
          if (w === w.parent) return false;
        }
      } catch (e) {}
      return false;
    };
    var sweep = function () {
      frames.forEach(function (entry, number) {
        var closed = true;
        try { closed = entry.source.closed; } catch (e) {}
        if (closed) {
          frames.delete(number);
          toHost({k: 'removed', f: number, d: entry.doc || ''});
        }
      });
    };
    send = function (message) {
      message.f = 0;
      message.d = doc;
      toHost(message);
    };
    window.addEventListener('message', function (event) {
      var payload = relayed(event);
      if (!payload) return;
      sweep();
      if (!fromTransport(payload)) {
        // A page's own message in the transport's form: announcing a document or speaking for a frame.
        toHost({k: 'refused', f: typeof payload.f === 'number' && payload.f >= 0 ? payload.f : -1,
                from: numberOf(event.source)});
        return;
      }
      if (payload.hello && typeof payload.hello === 'object') {
        var hello = payload.hello;
        if (typeof hello.d !== 'string' || !ourFrame(event.source)) return;
        var number = numberOf(event.source);
        if (number < 0) number = nextFrame++;
        var key = makeToken();
        frames.set(number, {source: event.source, doc: hello.d, key: key});
        var parent = numberOf(event.source.parent);
        toHost({k: 'frame', f: number, d: hello.d, p: parent < 0 ? 0 : parent,
                n: String(hello.n), u: String(hello.u)});
        relay(event.source, {ack: {f: number, d: hello.d, key: key}});
        return;
      }
      var claimed = payload.f;
      var entry = typeof claimed === 'number' ? frames.get(claimed) : undefined;
      if (!entry || entry.source !== event.source) {
        toHost({k: 'refused', f: typeof claimed === 'number' && claimed >= 0 ? claimed : -1,
                from: numberOf(event.source)});
        return;
      }
      if (payload.d !== entry.doc) return;  // an earlier document of that frame
      if (payload.bye) {
        // The document goes; the frame stays unless it was removed, which shows once it is detached.
        entry.doc = null;
        toHost({k: 'gone', f: claimed, d: payload.d});
        setTimeout(sweep, 0);
        return;
      }
      // A frame speaks for its document's calls and errors only: what frames there are and which
      // document each holds is the top frame's to say.
      var message = payload.m;
      if (!message || typeof message !== 'object' || (message.k !== 'call' && message.k !== 'error')) return;
      message.f = claimed;
      message.d = entry.doc;
      toHost(message);
    });
    var route = function (text) {
      var message;
      try { message = JSON.parse(text); } catch (e) { return; }
      if (!message || typeof message !== 'object') return;
      if (message.f === 0) {
        if (message.d === doc) arrive(message.b, message.s);
        return;
      }
      sweep();
      var entry = frames.get(message.f);
      if (entry && entry.doc === message.d) {
        relay(entry.source, {deliver: {d: entry.doc, key: entry.key, b: message.b, s: message.s}});
      }
    };
    var connect = function () {
      if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        setTimeout(connect, 5);
        return;
      }
      new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.%HOST_OBJECT%;
        host.deliver.connect(route);
        var waiting = queue;
        queue = [];
        waiting.forEach(function (text) { host.post(text); });
      });
    };
    send({k: 'frame', p: -1, n: String(window.name), u: String(location.href)});
    // The engine's own error page shows the error that ended the load. It says which once it is parsed,
    // before the engine reports the failure, so the error is known also when the browser closes at once.
    if (location.href === 'chrome-error://chromewebdata/') {
      var showError = function () {
        var code = document.querySelector('.error-code');
        send({k: 'errorpage', e: code ? String(code.textContent) : ''});
      };
      if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', showError, {once: true});
      } else {
        showError();
      }
    }
    connect();
  } else {
    var myNumber = -1, myKey = null, pending = [];
    send = function (message) {
      if (myNumber < 0) pending.push(message);
      else relay(topWindow, {f: myNumber, d: doc, m: message});
    };
    window.addEventListener('message', function (event) {
      if (event.source !== topWindow) return;
      var payload = relayed(event);
      if (!payload || !fromTransport(payload)) return;
      if (payload.ack && myNumber < 0 && payload.ack.d === doc && typeof payload.ack.f === 'number') {
        myNumber = payload.ack.f;
        myKey = payload.ack.key;
        var waiting = pending;
        pending = [];
        waiting.forEach(send);
      } else if (payload.deliver && myKey !== null && payload.deliver.key === myKey && payload.deliver.d === doc) {
        arrive(payload.deliver.b, payload.deliver.s);
      }
    });
    window.addEventListener('pagehide', function () {
      if (myNumber >= 0) relay(topWindow, {f: myNumber, d: doc, bye: true});
    });
    relay(topWindow, {hello: {d: doc, n: String(window.name), u: String(location.href)}});
  }
  document.addEventListener(OUT, function (event) {
    if (typeof event.detail !== 'string') return;
    var message;
    try { message = JSON.parse(event.detail); } catch (e) { return; }
    if (!message || typeof message !== 'object' || (message.k !== 'call' && message.k !== 'error')) return;
    event.preventDefault();
    send(message);
  });
})();
)JS";

// Runs in the page's world and forwards each uncaught ErrorEvent as a cancelable lumcef-out event
// whose detail is an error report {k, msg, src, line, col}; the transport's listener calls
// preventDefault on it and sends it on. Other error events, such as a failed resource load, are
// skipped. The globals are captured when the script runs, so later reassignments of them do not
// change what it uses. lineno|0 yields an integer (0 when absent), which readInt on the browser
// side accepts.
const char kErrorWatch[] = R"JS(
(function () {
  'use strict';
  var doc = document, Custom = CustomEvent, stringify = JSON.stringify, Source = ErrorEvent;
  window.addEventListener('error', function (event) {
    if (!(event instanceof Source)) return;
    doc.dispatchEvent(new Custom('lumcef-out', {cancelable: true, detail: stringify({
      k: 'error', msg: String(event.message), src: String(event.filename || ''),
      line: event.lineno | 0, col: event.colno | 0})}));
  });
})();
)JS";

// One per process, from the system's random source: hexadecimal digits only.
std::string transportSecret() {
  // Built once, on the first call, from four 32-bit values of the system generator, so every
  // transport script of the process carries the same 32 hex characters. Each sub-frame's relays
  // are compared against that value by the top frame, and the top frame's against it by the
  // sub-frames.
  static const std::string secret = [] {
    std::string text;
    char digits[9];
    for (int i = 0; i < 4; ++i) {
      // %08x keeps leading zeros, so 0x1a2b becomes "00001a2b" and each value adds exactly 8
      // characters; digits holds those 8 plus the terminating NUL.
      std::snprintf(digits, sizeof digits, "%08x", QRandomGenerator::system()->generate());
      text += digits;
    }
    return text;
  }();
  return secret;
}

// Returns empty if the resource cannot be opened.
std::string channelLibrary() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  return file.readAll().toStdString();
}

}  // namespace

// The top frame numbers the other frames from 1, remembers each frame's window, document token and
// key, and queues reports until the channel connects (it polls every 5 ms for
// qt.webChannelTransport). A sub-frame says hello with its token and holds its messages until the
// ack brings its number and key. After that it accepts deliveries only with that key and its own
// token, and says bye on pagehide. Page scripts reach their frame's transport only through
// lumcef-out and lumcef-in events, and only call and error reports pass.
std::string TransportScript() {
  std::string script = kTransport;
  const std::string placeholder = "%HOST_OBJECT%";
  // Each placeholder occurs once in the script. The host name goes in bare, as a property name of
  // channel.objects.
  script.replace(script.find(placeholder), placeholder.size(), kFrameHostObject);
  const std::string secretPlaceholder = "%SECRET%";
  // Quoted, it becomes a string literal that each relay's t is compared to with ===.
  script.replace(script.find(secretPlaceholder), secretPlaceholder.size(), "'" + transportSecret() + "'");
  // The library comes first, so QWebChannel is defined by the time the transport's connect calls
  // it.
  return channelLibrary() + "\n" + script;
}

// Has no placeholders and is returned as written.
std::string ErrorWatchScript() { return kErrorWatch; }

// The parent owns the channel object through Qt's object tree.
FrameChannel::FrameChannel(std::function<void(const QString&)> onReport, QObject* parent)
    : QObject(parent), onReport_(std::move(onReport)) {}

// Invoked over the web channel by the top frame's transport with each report's JSON text. After
// forget the callback is empty and reports are dropped.
void FrameChannel::post(const QString& report) {
  if (onReport_) onReport_(report);
}

}  // namespace cefstandin

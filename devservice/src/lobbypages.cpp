/*
 * Serves a login page and a student lesson-list page that share one script tying them to the
 * client's script object and to the service. A test queues JSON actions with addAction; a page's
 * long poll of /devservice/pagescript takes them through takeActions and runs each. The shared
 * script passes call arguments as JSON text, posts a called record for every call, and keeps one
 * handler per event name. It starts polling only after the load event has posted ready, retrying a
 * failed poll after 200 ms. Records of events, calls, phases and readiness reach
 * /devservice/pageevents, where records, waitFor and clearRecords read, await or reset them under
 * one mutex.
 */
#include "devservice/lobbypages.h"

#include "platform/jsonobject.h"

#include <Poco/JSON/Object.h>

namespace devservice {

namespace {

// How long a poll for actions waits for one before it answers with none.
constexpr std::chrono::milliseconds kLobbyPollWait{400};

// The part both pages share: the script object, the record, the action poll.
const char kCommon[] = R"JS(
var lobby = (function () {
  'use strict';
  var client = window.QCefClient;
  var page = location.pathname.indexOf('/login') >= 0 ? 'login' : 'student';
  var handlers = {};
  var listening = {};
  function post(record) {
    record.page = page;
    return fetch('/devservice/pageevents', {method: 'POST', body: JSON.stringify(record)}).catch(function () {});
  }
  function plain(data) {
    var copy = {};
    if (data) Object.keys(data).forEach(function (key) { copy[key] = data[key]; });
    return copy;
  }
  function listen(name) {
    if (listening[name] || !client) return;
    listening[name] = true;
    client.addEventListener(name, function (data) {
      var copy = plain(data);
      post({kind: 'event', name: name, data: copy});
      if (handlers[name]) handlers[name](copy);
    });
  }
  function call(name, arg) {
    var result = false;
    if (client) result = arg === undefined ? client.callMethod(name) : client.callMethod(name, JSON.stringify(arg));
    post({kind: 'called', name: name, result: result});
    return result;
  }
  function on(name, handler) { handlers[name] = handler; listen(name); }
  var actions = {};
  function invoke(name, args) {
    // Objects travel as their JSON text, as pages hand them to the script object.
    var texts = (args || []).map(function (a) { return typeof a === 'object' ? JSON.stringify(a) : a; });
    var result = client ? client.invokeMethod.apply(client, [name].concat(texts)) : false;
    post({kind: 'called', name: name, result: result});
    return result;
  }
  function run(action) {
    if (action.action === 'call') return call(action.name, action.arg);
    if (action.action === 'invoke') return invoke(action.name, action.args);
    if (action.action === 'listen') return listen(action.name);
    if (actions[action.action]) return actions[action.action](action);
  }
  function poll() {
    fetch('/devservice/pagescript').then(function (reply) { return reply.json(); })
      .then(function (list) { list.forEach(run); })
      .then(poll, function () { setTimeout(poll, 200); });
  }
  ['jsReload', 'jsGlobalError', 'jsDownloadStart', 'jsDownloadProgress', 'jsDownloadFinish', 'jsDownloadError',
   'jsZipStart', 'jsZipProgress', 'jsZipFinished', 'jsZipError', 'jsNeedUpdate', 'jsSetCookieFinish',
   'jsGetRole', 'jsDeviceList', 'jsDeviceChange', 'jsAudioVolume', 'jsAudioEnd', 'jsLocalVideoFrame',
   'jsCommonAnswer'].forEach(listen);
  window.addEventListener('load', function () { post({kind: 'ready'}).then(poll); });
  return {call: call, on: on, post: post, actions: actions, page: page};
})();
)JS";

// Signing in, by the form or a login action, hands the cookie to onGetCookie and waits for
// jsSetCookieFinish. It then goes to the student page with openDev=0, which keeps device checks
// hidden; the form's cookie is demo- plus the current time in hex.
const char kLoginPage[] = R"HTML(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>登录</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #f0f7ff; }
  form { width: 320px; margin: 120px auto; padding: 32px; background: #fff; border-radius: 12px; }
  input, button { display: block; width: 100%; box-sizing: border-box; margin: 10px 0; padding: 10px; font-size: 16px; }
  button { background: #0081e4; color: #fff; border: 0; border-radius: 20px; }
</style>
<script src="/devservice/lobbypage.js"></script>
</head><body>
<form id="login"><h2>登录</h2>
  <input id="phone" placeholder="手机号" value="13800000000">
  <input id="password" type="password" placeholder="密码" value="demo">
  <button type="submit">登录</button>
</form>
<script>
  function signIn(cookie) {
    lobby.on('jsSetCookieFinish', function () { location.href = '/tidal-bayhall/view/student?openDev=0'; });
    lobby.call('onGetCookie', {cookie: cookie});
  }
  lobby.actions.login = function (action) { signIn(action.cookie); };
  document.getElementById('login').addEventListener('submit', function (event) {
    event.preventDefault();
    signIn('demo-' + Date.now().toString(16));
  });
</script>
</body></html>
)HTML";

// Each status goes to the page and, through setPhase, to the records. Download progress is a
// percentage of bytesReceived over total, e.g. 50 of 200 gives 25, and Math.max keeps a total of 0
// from dividing by zero. Device lists arrive as JSON text in data.obj, and choosing an entry
// reports it with onDeviceIdChange. Only a whole openDev=1 parameter (not openDev=10) opens device
// checks, asking for the lists and a 320 by 240 camera test; jsReload resets the bars, phase and
// error.
const char kStudentPage[] = R"HTML(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>我的课程</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #f0f7ff; color: #333; }
  section { margin: 24px auto; width: 720px; padding: 20px 28px; background: #fff; border-radius: 12px; }
  h2 { margin: 0 0 12px; font-size: 20px; }
  .lesson { display: flex; justify-content: space-between; align-items: center; padding: 10px 0; border-top: 1px solid #eee; }
  button { padding: 8px 24px; border: 0; border-radius: 18px; background: #0081e4; color: #fff; font-size: 15px; }
  progress { width: 100%; height: 18px; }
  label { display: block; margin: 8px 0 2px; }
  #error { color: #d33; min-height: 20px; }
  img#camera { width: 160px; height: 120px; background: #ddd; }
</style>
<script src="/devservice/lobbypage.js"></script>
</head><body>
<section id="lessons"><h2>我的课程</h2>
  <div class="lesson"><span>第一课 · 2002</span><button id="open2002" type="button">进入教室</button></div>
  <div id="error"></div>
</section>
<section id="progress"><h2>课件准备</h2>
  <label for="download">下载</label><progress id="download" max="100" value="0"></progress>
  <label for="unzip">解压</label><progress id="unzip" max="100" value="0"></progress>
  <div id="phase">等待</div>
</section>
<section id="devices" hidden><h2>设备检测</h2>
  <label>麦克风</label><select id="microphone"></select>
  <label>扬声器</label><select id="audio"></select>
  <label>摄像头</label><select id="camera-list"></select>
  <label>音量</label><progress id="level" max="100" value="0"></progress>
  <div><img id="camera" alt=""></div>
  <button id="mic" type="button">测试麦克风</button> <button id="speaker" type="button">测试扬声器</button>
  <button id="done" type="button">检测完成</button>
</section>
<script>
  var phase = document.getElementById('phase');
  // The status line, also reported, so a driver sees what the student sees.
  function setPhase(text) {
    phase.textContent = text;
    lobby.post({kind: 'phase', text: text});
  }
  function open(liveId, uid) { lobby.call('onOpenLiveRoom', {liveId: liveId, uid: uid}); }
  lobby.actions.open = function (action) { open(action.liveId, action.uid); };
  lobby.actions.login = function (action) { lobby.call('onGetCookie', {cookie: action.cookie}); };
  document.getElementById('open2002').addEventListener('click', function () { open(2002, 1001); });
  lobby.on('jsDownloadStart', function () { setPhase('下载中'); });
  lobby.on('jsDownloadProgress', function (data) {
    document.getElementById('download').value = 100 * Number(data.bytesReceived) / Math.max(1, Number(data.total));
  });
  lobby.on('jsDownloadFinish', function () { setPhase('下载完成'); });
  lobby.on('jsZipStart', function () { setPhase('解压中'); });
  lobby.on('jsZipProgress', function (data) { document.getElementById('unzip').value = Number(data.progress); });
  lobby.on('jsZipFinished', function () { setPhase('正在进入教室'); });
  lobby.on('jsDownloadError', function (data) { setPhase('下载失败 ' + data.errorCode); });
  lobby.on('jsZipError', function (data) { setPhase('解压失败 ' + data.errCode); });
  lobby.on('jsGlobalError', function (data) {
    document.getElementById('error').textContent = data.errorInterface + ' ' + data.errorCode + ' ' + data.errorMessage;
  });
  // The launcher shows the list again (after a lesson, or when entering failed): the page starts afresh.
  lobby.on('jsReload', function () {
    setPhase('等待');
    document.getElementById('download').value = 0;
    document.getElementById('unzip').value = 0;
    document.getElementById('error').textContent = '';
  });
  function fill(select, list, current, kind) {
    select.innerHTML = '';
    (list || []).forEach(function (device) {
      var option = document.createElement('option');
      option.value = device.id;
      option.textContent = device.name || device.id;
      option.selected = device.id === current;
      select.appendChild(option);
    });
    select.onchange = function () { lobby.call('onDeviceIdChange', {deviceName: kind, deviceId: select.value}); };
  }
  lobby.on('jsDeviceList', function (data) {
    var list = JSON.parse(data.obj);
    fill(document.getElementById('microphone'), list.microphoneList, list.microphoneID, 'microphone');
    fill(document.getElementById('audio'), list.audioList, list.audioID, 'audio');
    fill(document.getElementById('camera-list'), list.cameraList, list.cameraID, 'camera');
  });
  lobby.on('jsAudioVolume', function (data) { document.getElementById('level').value = Number(data.volume); });
  lobby.on('jsLocalVideoFrame', function (data) { document.getElementById('camera').src = data.frame; });
  document.getElementById('mic').addEventListener('click', function () { lobby.call('onMicTest', {state: true}); });
  document.getElementById('speaker').addEventListener('click', function () { lobby.call('onAudioTest'); });
  document.getElementById('done').addEventListener('click', function () {
    lobby.call('onCloseDeviceTest', {state: 1});
    document.getElementById('devices').hidden = true;
  });
  if (/[?&]openDev=1(&|$)/.test(location.search)) {
    document.getElementById('devices').hidden = false;
    lobby.call('onGetDeviceList');
    lobby.call('onCameraTest', {width: 320, height: 240});
  }
  lobby.call('onGetRole');
</script>
</body></html>
)HTML";

// Whether text is one JSON object (what the pages can run); anything else is refused before it reaches them.
bool isJsonObject(const std::string& text) { return platform::parseJsonObject(text) != nullptr; }

}  // namespace

// Actions queue in arrival order until the next poll; notify_all wakes a poll waiting in
// takeActions.
void LobbyPages::addAction(const std::string& actionJson) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(actionJson);
  changed_.notify_all();
}

std::vector<std::string> LobbyPages::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

// condition is tested against every stored record on each wake, earlier ones included, so call
// clearRecords first when only a later record should count. It returns false when the timeout
// passes with no match.
bool LobbyPages::waitFor(const std::function<bool(const std::string&)>& condition,
                         std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    for (const std::string& record : records_) {
      if (condition(record)) return true;
    }
    return false;
  });
}

// No notify is needed: only records added afterward can satisfy later waits.
void LobbyPages::clearRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

// Waits up to kLobbyPollWait, then answers every queued action as one array and empties the queue,
// or [] when none came. Each text was checked as one object on POST, so the join stays valid JSON,
// e.g. [{"action":"listen","name":"jsAudioEnd"}].
Response LobbyPages::takeActions() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, kLobbyPollWait, [&] { return !actions_.empty(); });
  std::string body = "[";
  for (const std::string& action : actions_) body += (body.size() > 1 ? "," : "") + action;
  actions_.clear();
  return Response::json(body + "]");
}

// notify_all lets any waitFor test the new record at once.
void LobbyPages::record(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(body);
  changed_.notify_all();
}

std::shared_ptr<LobbyPages> installLobbyPages(Server& server) {
  auto pages = std::make_shared<LobbyPages>();
  // Pages and script are served with no-store, so a reload fetches them fresh rather than from
  // cache.
  const auto text = [](const std::string& body, const char* type) {
    Response response = Response::text(body, type);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  };
  server.route("GET", kLobbyLoginPagePath, [text](const Request&) { return text(kLoginPage, "text/html; charset=utf-8"); });
  server.route("GET", kLobbyStudentPagePath, [text](const Request&) { return text(kStudentPage, "text/html; charset=utf-8"); });
  // One script serves both pages; it picks login or student by whether the path contains /login.
  // Its call yields false without a script object, and invoke sends object arguments as JSON text.
  server.route("GET", "/devservice/lobbypage.js", [text](const Request&) { return text(kCommon, "application/javascript"); });
  // Both pages poll this one queue, so an action goes to whichever open page polls first.
  server.route("GET", "/devservice/pagescript", [pages](const Request&) { return pages->takeActions(); });
  // Anything but a single JSON object, such as an array or a bare number, gets 400 and never
  // enters the queue, so a poll's array stays parseable.
  server.route("POST", "/devservice/pagescript", [pages](const Request& request) {
    if (!isJsonObject(request.body)) return Response::json(R"({"error":"an action is one JSON object"})", 400);
    pages->addAction(request.body);
    return Response::json("{}");
  });
  // The demo lesson posts its records to this same path under its service address; non-objects are
  // refused with 400.
  server.route("POST", "/devservice/pageevents", [pages](const Request& request) {
    if (!isJsonObject(request.body)) return Response::json(R"({"error":"a record is one JSON object"})", 400);
    pages->record(request.body);
    return Response::json("{}");
  });
  // Records are joined unquoted, unlike the courseware listing, because each was checked as one
  // JSON object on arrival.
  server.route("GET", "/devservice/pageevents", [pages](const Request&) {
    std::string body = "[";
    for (const std::string& record : pages->records()) body += (body.size() > 1 ? "," : "") + record;
    return Response::json(body + "]");
  });
  return pages;
}

}  // namespace devservice

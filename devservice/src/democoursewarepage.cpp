/*
 * Builds the demo lesson as one HTML text: the head and styles, one section per entry of kPages,
 * the page-number badge, then the script with the service address set before it. The script shows
 * one section at a time and turns pages on the script object's next and previous events. It posts
 * each event and each shown page to the service in order and writes a line to the classroom log
 * when the script object exists.
 */
#include "devservice/courseware.h"

#include <Poco/JSON/Stringifier.h>

#include <sstream>

namespace devservice {

namespace {

// The page is opened from the unpacked lesson folder (a file address), so its records go to the service
// by its full address, as simple requests whose answers it does not read.
const char kPageHead[] = R"HTML(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Demo Lesson</title>
<style>
  html, body { margin: 0; height: 100%; font-family: sans-serif; }
  body { background: #fff6df; color: #2b3a55; }
  .page { display: none; height: 100%; box-sizing: border-box; padding: 40px 60px; flex-direction: column;
          justify-content: center; align-items: center; text-align: center; }
  .page.current { display: flex; }
  .page h1 { margin: 0 0 18px; font-size: 56px; }
  .page p { margin: 6px 0; font-size: 26px; }
  .number { position: fixed; right: 24px; bottom: 16px; padding: 6px 18px; border-radius: 18px;
            background: #2b7de9; color: #fff; font-size: 24px; font-weight: bold; }
</style>
</head><body>
)HTML";

// post skips everything when service is falsy and tags each record with page courseware. show
// clamps to 1..pages.length and returns early for the page already shown, so turning past either
// end posts nothing. In turn, data.data counts only as an in-range page: with six pages on page 3,
// next with data 5 shows page 5, with data abc (NaN) page 4.
const char kPageScript[] = R"JS(
(function () {
  'use strict';
  var pages = document.querySelectorAll('.page');
  var number = document.getElementById('number');
  var current = 0;
  // One record after the other, so that they arrive in the order the page saw them.
  var posted = Promise.resolve();
  function post(record) {
    if (!service) return;
    record.page = 'courseware';
    var body = JSON.stringify(record);
    posted = posted.then(function () {
      return fetch(service + '/devservice/pageevents', {method: 'POST', mode: 'no-cors', body: body});
    }).catch(function () {});
  }
  function show(page) {
    page = Math.max(1, Math.min(pages.length, page));
    if (page === current) return;
    if (current) pages[current - 1].classList.remove('current');
    current = page;
    pages[current - 1].classList.add('current');
    number.textContent = current + ' / ' + pages.length;
    post({kind: 'shown', number: current});
    // The classroom's front-end action log gets the same line.
    if (window.QCefClient) {
      window.QCefClient.callMethod('rqFEWriteLog', JSON.stringify({log: 'courseware page shown ' + current}));
    }
  }
  function plain(data) {
    var copy = {};
    if (data) Object.keys(data).forEach(function (key) { copy[key] = data[key]; });
    return copy;
  }
  // The teacher's page number when it is one, else one page on or back.
  function turn(name, step) {
    window.QCefClient.addEventListener(name, function (data) {
      var copy = plain(data);
      post({kind: 'event', name: name, data: copy});
      var page = Number(copy.data);
      show(page >= 1 && page <= pages.length ? page : current + step);
    });
  }
  post({kind: 'ready', pages: pages.length});
  show(1);
  if (window.QCefClient) {
    turn('jsH5NextPageRQ', 1);
    turn('jsH5PrevPageRQ', -1);
  }
})();
)JS";

// Both texts go into the markup unescaped, so they may carry HTML entities such as &middot;.
struct DemoPage {
  const char* heading;
  const char* line;
};

const DemoPage kPages[kDemoCoursewarePages] = {
    {"Hello!", "Unit 1 &middot; Greetings"},
    {"Good morning", "Say it to your teacher"},
    {"apple &middot; banana", "Fruit words"},
    {"one, two, three", "Count with me"},
    {"red &middot; blue &middot; green", "Colours"},
    {"Goodbye!", "See you next time"},
};

}  // namespace

std::string demoCoursewarePage(const std::string& serviceUrl) {
  std::ostringstream page;
  page << kPageHead;
  for (int i = 0; i < kDemoCoursewarePages; ++i) {
    page << "<section class=\"page\" id=\"page" << (i + 1) << "\"><h1>" << kPages[i].heading << "</h1><p>"
         << kPages[i].line << "</p><p>Page " << (i + 1) << "</p></section>\n";
  }
  // The script comes after the sections and the badge, so the elements it looks up already exist
  // when it runs.
  page << "<div class=\"number\" id=\"number\"></div>\n<script>\nvar service = ";
  // formatString writes serviceUrl as a quoted, escaped string, so the address becomes a valid
  // JavaScript literal.
  Poco::JSON::Stringifier::formatString(serviceUrl, page);
  page << ";\n" << kPageScript << "</script>\n</body></html>\n";
  return page.str();
}

}  // namespace devservice

#pragma once

#include "cef/app.h"

#include <functional>
#include <string>

class QWebEnginePage;
class QWebEngineProfile;

// What the engine adapter offers the browser library beyond the engine's own interface.
namespace cefstandin {

// The profile of every browser of the process, set up from the settings (cache and storage folder, user
// agent, Accept-Language, the cookie feed, the page scripts). UI thread only, once the application
// object exists; null before CefInitialize, after CefShutdown, or in a child process.
QWebEngineProfile* EngineProfile();

// Every page loads through the request layer's proxy, which admits only pages that answer its
// authentication; browsers attach their pages themselves, and a page made outside a browser is attached
// here (its requests belong to no browser, so no request hook sees them). UI thread.
void AttachEnginePage(QWebEnginePage* page);

// A script that every page and every frame of the process gets at document creation, in the page's own
// world: the render side's page objects. Scripts added before the profile exists are installed with it.
//
// Such a script reaches the render side through its frame's transport with DOM events on its document:
// it dispatches a cancelable CustomEvent "lumcef-out" whose detail is the JSON text
// {"k":"call","o":object name,"m":function name,"a":[arguments]}, each argument tagged {"t":kind,"v":value}
// ("u" undefined, "n" null, "b" bool, "i" 32-bit integer, "d" other number, with "NaN", "Infinity" and
// "-Infinity" as texts, "s" string, "o" any other object, "f" a function of the page under the number
// the script gave it); dispatchEvent answers false when the transport took it. The call reaches the
// handler of that function of that object on the context's global object (CefV8Context::GetGlobal), as
// the render side set it up. What the render side sends the document (CefV8Context::SendToPage) arrives
// as a CustomEvent "lumcef-in" on the document, its detail the message's JSON text.
void AddPageScript(const std::string& name, const std::string& source);

// The application whose render-process handler serves this process's pages (the engine runs no render
// hooks in its render processes). It gets the browser side's extra information and OnWebKitInitialized
// when the profile is set up. Set before the application object exists.
void SetRenderSideApplication(CefRefPtr<CefApp> application);

// Runs the function on the UI thread after every task posted to the IO thread so far has run (and what
// those tasks posted to the UI thread in turn). A page load that must see a cookie just set through the
// IO thread goes this way. False when the engine does not run.
bool RunOnUiAfterPendingIo(std::function<void()> function);

// The engine's process main as CefExecuteProcess runs it; tests replace it to see which application a
// child process was given without starting the engine. Null restores the engine's own.
using SubprocessMain = std::function<int(CefRefPtr<CefApp> application)>;
void SetSubprocessMainForTesting(SubprocessMain main);

}  // namespace cefstandin

#include "browserrender_entry.h"

#include "cefengine/enginechild.h"

int BrowserRender_EntryPoint(void* command_line) {
  (void)command_line;
  // The render side of the pages runs in the browser process, so the child needs no application.
  cefstandin::RunWatchedEngineChild();
  return 0;
}

#pragma once

// The launcher's singletons are destroyed when the process ends. With an application object that happens
// while it is being destroyed, so widgets go before the GUI does and the data folder, which the
// application's name selects, is still the same; without one, at exit.
namespace lobby {

void destroyAtProcessEnd(void (*destroy)());

}  // namespace lobby

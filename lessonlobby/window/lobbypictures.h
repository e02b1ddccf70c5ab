#pragma once

// Registers the launcher window's picture bundle (title bar, loading GIF); a static library's bundle is
// not registered on its own. Safe to call more than once.
void lobbyInitPictures();

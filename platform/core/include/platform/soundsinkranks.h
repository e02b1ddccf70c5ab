#pragma once

#include <string>

// Where GStreamer's JACK elements stand among the sound sinks and sources the media back end tries.
// GStreamer's automatic sink (and source) opens the elements in rank order until one works, and JACK's
// rank high (PRIMARY). The JACK library makes its database folder in /dev/shm ("jack_db-<uid>") as soon as
// one of them is tried, whether a JACK server runs or not, and leaves it there: on a machine without a
// sound server every program that played a sound left it behind. So the programs rank the JACK elements
// before the media back end starts: out where no JACK server listens, below every other element where one
// does (still chosen when nothing else plays).
namespace platform {

// The folder the JACK library finds its server's socket in.
inline constexpr char kJackSocketFolder[] = "/dev/shm";

// Whether a JACK server the JACK library would reach listens on its request socket in `folder`:
// "jack_<server>_<uid>_0", or "jack_<server>_0" for a server open to all users (JACK_PROMISCUOUS_SERVER
// set), the server named by JACK_DEFAULT_SERVER or "default" ('/' and '\' read as '_', as JACK does).
// A socket left by a server that ended takes no connection and counts as none.
bool jackServerListens(const std::string& folder = kJackSocketFolder);

// Feature ranks in GST_PLUGIN_FEATURE_RANK's form ("name:rank,...") with the JACK elements' ranks added:
// NONE without a server, MARGINAL with one. An element the given ranks name keeps its rank.
std::string withJackElementRanks(const std::string& ranks, bool serverListens);

// Sets GST_PLUGIN_FEATURE_RANK for this process and the programs it starts, as above, keeping the ranks
// the environment sets. Call at the start of main, before any thread runs and before the first media
// player.
void rankJackElements();

}  // namespace platform

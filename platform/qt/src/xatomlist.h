#pragma once

// The X properties the platform's window helpers change before the manager reads them: atoms by name and
// the lists of atoms a window carries (WM_PROTOCOLS, _NET_WM_STATE), on Qt's own connection, so that a
// change is made in order with what Qt itself writes.
#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

namespace platform {

// A window's list holds a handful of atoms; the bound keeps a property written otherwise from sizing
// anything here (what lies past it is left out of what is read and written back).
constexpr uint32_t kMaxListedAtoms = 32;

// The atom of that name; with onlyIfExists, XCB_ATOM_NONE where no client has named it yet (so no window
// carries it).
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists);

// The atoms of the window's list property, at most kMaxListedAtoms; empty where it has none or it is no
// list of atoms.
std::vector<xcb_atom_t> atomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

// Writes the window's list property anew.
void replaceAtomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     const std::vector<xcb_atom_t>& atoms);

// Takes the atom named atomName off the window's list property named listName (the property goes where
// nothing is left of it); false where the list did not hold it. Neither name is made where no client has
// named it yet: no window carries it then.
bool dropFromAtomList(xcb_connection_t* connection, xcb_window_t window, const char* listName,
                      const char* atomName);

}  // namespace platform

/*
 * Reads and rewrites X properties that hold lists of atoms, using blocking xcb round trips.
 * internAtom resolves names, atomList reads a window's list, and replaceAtomList writes a whole
 * list back. dropFromAtomList combines them to take one atom out of a list.
 */
#include "xatomlist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  // A failed request has a null reply and yields XCB_ATOM_NONE; std::free accepts null, so the
  // reply is released either way.
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

std::vector<xcb_atom_t> atomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  std::vector<xcb_atom_t> atoms;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, kMaxListedAtoms), nullptr);
  if (!reply) return atoms;
  // An absent property, or one of another type or format, yields an empty list.
  if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
    const auto* listed = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < length && atoms.size() < kMaxListedAtoms; ++i) atoms.push_back(listed[i]);
  }
  std::free(reply);
  return atoms;
}

void replaceAtomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     const std::vector<xcb_atom_t>& atoms) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(atoms.size()), atoms.data());
}

bool dropFromAtomList(xcb_connection_t* connection, xcb_window_t window, const char* listName,
                      const char* atomName) {
  const xcb_atom_t list = internAtom(connection, listName, true);
  const xcb_atom_t atom = internAtom(connection, atomName, true);
  if (list == XCB_ATOM_NONE || atom == XCB_ATOM_NONE) return false;
  std::vector<xcb_atom_t> listed = atomList(connection, window, list);
  // std::remove moves the kept atoms forward and returns the new end, so a result equal to end()
  // means the atom was absent; every copy of it is dropped.
  const auto dropped = std::remove(listed.begin(), listed.end(), atom);
  if (dropped == listed.end()) return false;
  listed.erase(dropped, listed.end());
  // An emptied list deletes the property instead of leaving it empty.
  if (listed.empty())
    xcb_delete_property(connection, window, list);
  else
    replaceAtomList(connection, window, list, listed);
  return true;
}

}  // namespace platform

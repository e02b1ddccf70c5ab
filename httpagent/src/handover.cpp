/*
 * Scopes nest per thread as a stack; markHandedOver flags only the innermost live scope, and does
 * nothing without one.
 */
#include "handover.h"

namespace httpagent {
namespace {

thread_local HandOverScope* currentScope = nullptr;

}  // namespace

HandOverScope::HandOverScope() : previous_(currentScope) { currentScope = this; }

HandOverScope::~HandOverScope() { currentScope = previous_; }

void HandOverScope::markHandedOver() {
  if (currentScope) currentScope->handedOver_ = true;
}

}  // namespace httpagent

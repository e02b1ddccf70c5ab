#pragma once

namespace httpagent {

// Tells an export whether the handler it started was handed to the network core, which then owns it:
// the export must neither touch nor free it afterwards, while a handler that was not handed over is
// freed by the export. Handlers mark the hand-over on the calling thread just before they call the core.
class HandOverScope {
 public:
  HandOverScope();
  ~HandOverScope();
  HandOverScope(const HandOverScope&) = delete;
  HandOverScope& operator=(const HandOverScope&) = delete;

  bool handedOver() const { return handedOver_; }
  static void markHandedOver();

 private:
  bool handedOver_ = false;
  HandOverScope* previous_;
};

}  // namespace httpagent

#pragma once

// Owns one interface the RTC engine handed out and releases it when dropped. The interfaces live on
// their own once taken, so one may be released after its engine.
template <class Interface>
class AgoraInterfaceHolder {
 public:
  AgoraInterfaceHolder() = default;
  ~AgoraInterfaceHolder() { reset(); }
  AgoraInterfaceHolder(const AgoraInterfaceHolder&) = delete;
  AgoraInterfaceHolder& operator=(const AgoraInterfaceHolder&) = delete;

  void reset(Interface* inter = nullptr) {
    if (inter_) inter_->release();
    inter_ = inter;
  }
  Interface* get() const { return inter_; }
  Interface* operator->() const { return inter_; }
  explicit operator bool() const { return inter_ != nullptr; }

 private:
  Interface* inter_ = nullptr;
};

#pragma once

#include <string>

// What the speech evaluation asks of its connection layer.
class IScsNetwork {
 public:
  virtual ~IScsNetwork() = default;
  virtual bool connect(const std::string& url) = 0;
  virtual void disconnect() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void sendText(const std::string& text) = 0;
  virtual void sendBinary(const char* data, int length) = 0;
};

#include "childrun.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <chrono>
#include <memory>
#include <thread>

namespace lumtest {

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, int limitMs) {
  ChildRun run;
  Poco::Pipe output;
  Poco::Process::Env env(environment.begin(), environment.end());
  Poco::Process::Args args(arguments.begin(), arguments.end());
  std::unique_ptr<Poco::ProcessHandle> handle;
  try {
    handle = std::make_unique<Poco::ProcessHandle>(
        Poco::Process::launch(program, args, std::string(), nullptr, &output, &output, env));
  } catch (...) {
    return run;
  }
  run.started = true;
  output.close(Poco::Pipe::CLOSE_WRITE);
  std::thread reader([&] {
    Poco::PipeInputStream in(output);
    Poco::StreamCopier::copyToString(in, run.output);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int code = Poco::Process::tryWait(*handle);
  while (code == -1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    code = Poco::Process::tryWait(*handle);
  }
  if (code == -1) {
    Poco::Process::kill(*handle);
    Poco::Process::wait(*handle);
  } else {
    run.finished = true;
    run.exitCode = code;
  }
  reader.join();
  return run;
}

}  // namespace lumtest

// A classroom that ends while one of its requests is still on its way: the manager is deleted at exit
// and the network core stops the request, in either order. Arguments: the API host, and "core-first" to
// start the network core before the manager exists (so the manager goes first at exit) or
// "manager-first".
#include "cnotificationcenter.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "netkernel/netkernel.h"
#include "observer.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  if (std::strcmp(argv[2], "core-first") == 0) GetAsyncHttpNetwork();

  LUMLiveNetMgr* manager = LUMLiveNetMgr::instance();
  manager->setAppHost(QString::fromUtf8(argv[1]));
  classroomtest::Observer observer;
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_GET_POSITION, &observer);
  manager->attendRoom(1, 2, 3);  // the service never answers this one
  manager->getPosition("1", "3", 1001);
  if (!classroomtest::processEventsUntil([&] { return !observer.received.empty(); })) return 3;
  std::printf("answered %d\n", observer.received.front().ret);
  std::fflush(stdout);
  return 0;
}

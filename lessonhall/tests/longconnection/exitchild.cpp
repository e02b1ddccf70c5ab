// A classroom that ends while its long connection is open: nothing closes it before the process exits.
// Arguments: the API host, and "core-first" to start the network core before the manager exists or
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
  manager->setLiveId(7);
  classroomtest::Observer observer;
  for (int id : {LUM_SCS_ID_CONNECTED, LUM_SCS_ID_PAGETURN})
    CNotificationCenter::instance()->addObserver(id, &observer);
  manager->connectToScsServer(7, 0);
  if (!classroomtest::processEventsUntil([&] { return observer.received.size() >= 2; })) return 3;
  std::printf("received %d\n", observer.received.back().id);
  std::fflush(stdout);
  CNotificationCenter::instance()->removeObserver(&observer);
  return 0;
}

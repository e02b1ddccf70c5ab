// The window's once-a-second work: keeping the machine awake, the status report to the service with its
// debug overlay, the group's bean counts and the connect-mic check.
#include "xdtclassroom.h"

#include "comfunction.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "xglobaldata.h"

#include "platform/keepawake.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace {

// Periods count ticks of onGlobalTimeout. Keep-awake runs every 5th tick and the group bean
// refresh every 300th.
constexpr int kKeepAwakePeriod = 5;
constexpr int kBeanRefreshPeriod = 300;

// A period of zero (or less) never falls due.
bool due(int tick, int period) { return period > 0 && tick % period == 0; }

}  // namespace

void XDTClassRoom::onGlobalTimeout() {
  // Ticks start at 1, so nothing runs on the first call. Keep-awake first falls on tick 5, the
  // beans on tick 300.
  const int tick = ++m_tickCount;
  if (due(tick, kKeepAwakePeriod)) keepAwake();
  // A report period of zero or less switches the status report off.
  if (due(tick, m_reportPeriod)) sendStatusReport();
  XGlobalData* data = XGlobalData::instance();
  // toInt gives 0 for a live id string that is not a number.
  const int liveId = data->getLiveIdString().toInt();
  if (due(tick, kBeanRefreshPeriod)) LUMLiveNetMgr::instance()->getGroupBeanNum(liveId, data->getCurGroupId());
  const XConnectMicInfo& connectMic = data->getConnectMicInfo();
  // The connect-mic state is checked only while this user is the student on the mic, and only
  // every cMRTime ticks. A cMRTime of 0 or less means never.
  if (connectMic.connectMicType == 1 && connectMic.peer.uid == data->getCurUserInfo().uid &&
      due(tick, data->getLiveInfo().cMRTime))
    LUMLiveNetMgr::instance()->checkConnectMicState(liveId);
}

void XDTClassRoom::keepAwake() {
  using namespace platform;
  // A non-zero result is taken as success. On zero, the screen saver is disabled and a smaller
  // request, without display or away mode, is made instead.
  if (setThreadExecutionState(kEsContinuous | kEsAwayModeRequired | kEsDisplayRequired | kEsSystemRequired) != 0)
    return;
  disableScreenSaver();
  setThreadExecutionState(kEsContinuous | kEsSystemRequired);
}

void XDTClassRoom::sendStatusReport() {
  const XGlobalData* data = XGlobalData::instance();
  const int cpu = static_cast<int>(m_cpuCounter.sample());
  const int memory = static_cast<int>(ComFunction::memoryLoad());
  const int quality = data->scsQualityLevel;
  const int processCpu = static_cast<int>(ComFunction::processCpuUsage());
  const int networkType = ComFunction::networkType();
  // The same text goes to the log and, in debug mode, to the overlay label.
  const QString overlay =
      QString::fromUtf8(data->scsConnected == 1 ? "scs已连接\n" : "scs已断开\n") +
      QString::fromUtf8("CPU利用率: %1% \n"
                        "物理内存使用率：%2% \n"
                        "网络延迟：%3ms \n"
                        "当前进程CPU利用率：%4% \n"
                        "当前信令id：%5 \n"
                        "当前丢失信令数：%6条 \n"
                        "当前LiveId：%7 \n"
                        "当前smallStreamId：%8 \n"
                        "网络类型：%9\n")
          .arg(cpu)
          .arg(memory)
          .arg(quality)
          .arg(processCpu)
          .arg(data->getCurMsgId())
          .arg(lostMsgCount)
          .arg(data->getLiveInfo().liveId)
          .arg(data->getLiveInfo().smallStreamId)
          .arg(networkType);
  LUM_LOG_INFO("XDTClassRoom", "onGlobalTimeout", __LINE__) << overlay;

  // The quality level is the value sent as the service delay.
  const QJsonObject report{{"cpuUsed", cpu},
                           {"memUsed", memory},
                           {"networkType", networkType},
                           {"scsNetworkDelay", quality},
                           {"streamNetworkDelay", 99}};
  // The report goes inside the notice as a compact JSON string, not as a nested object.
  LUMLiveNetMgr::instance()->addNotice(
      {{"type", 4}, {"role", 2}, {"report", QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact))}});

  // The label is made once, as a child of the window at 0,70 and 160 by 180. Each later report
  // only replaces its text.
  if (data->getIsDebug() != 1) return;
  if (!m_debugOverlay) {
    m_debugOverlay = new QLabel(this);
    m_debugOverlay->setObjectName(QStringLiteral("debugOverlay"));
    m_debugOverlay->setAttribute(Qt::WA_TranslucentBackground);
    m_debugOverlay->resize(160, 180);
    m_debugOverlay->setStyleSheet(QStringLiteral("color: white"));
    m_debugOverlay->setAlignment(Qt::AlignTop);
    m_debugOverlay->move(0, 70);
    m_debugOverlay->setVisible(true);
    m_debugOverlay->show();
  }
  m_debugOverlay->setText(overlay);
}

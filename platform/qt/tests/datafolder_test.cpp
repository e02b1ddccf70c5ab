/*
 * Tests sharedDataFolder. Given a location, it maps that location to one shared DTClass folder.
 * With no argument, both program identities set by the test resolve to the same folder under the
 * test's data home.
 */
#include "platform/datafolder.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(DataFolder, BothProgramsShareOneFolder) {
  struct Case {
    QString location, shared;
  } cases[] = {
      {"/h/.local/share/LessonHall", "/h/.local/share/DTClass/"},
      {"/h/.local/share/LessonLobby/LessonLobby", "/h/.local/share/DTClass/"},
      {"/h/.local/share/DTClass/LessonHall", "/h/.local/share/DTClass/"},
      {"/h/.local/share/other", "/h/.local/share/other/DTClass/"},
  };
  // A location ending in LessonHall or LessonLobby/LessonLobby, or already inside DTClass, maps to
  // the DTClass folder beside it; any other folder gets DTClass inside it.
  for (const auto& c : cases) EXPECT_EQ(sharedDataFolder(c.location), c.shared) << c.location.toStdString();
}

TEST(DataFolder, RunningProgramsFolderFollowsXdgDataHome) {
  QString savedOrganization = QCoreApplication::organizationName();
  QString savedName = QCoreApplication::applicationName();
  QString dataHome = QString::fromStdString(lumtest::tempHome()) + "/.local/share/";

  QCoreApplication::setOrganizationName("");
  QCoreApplication::setApplicationName("LessonHall");
  QString hall = sharedDataFolder();
  QCoreApplication::setOrganizationName("LessonLobby");
  QCoreApplication::setApplicationName("LessonLobby");
  QString lobby = sharedDataFolder();
  EXPECT_EQ(hall, dataHome + "DTClass/");
  EXPECT_EQ(lobby, hall);

  // The names are put back so that later tests see the program's own names.
  QCoreApplication::setOrganizationName(savedOrganization);
  QCoreApplication::setApplicationName(savedName);
}

}  // namespace

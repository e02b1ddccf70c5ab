/*
 * Tests how registry-style key paths map onto per-user ini files and back. Both the long and the
 * short root name are accepted, and an optional Software part is skipped. The next two parts give
 * the organization and the application, and the rest, joined with slashes, is the group. For
 * example, a Software path of a, b, c, d maps to a, b and group c/d. Values are written through
 * key objects and read back from the ini files, through new keys and through readRegistryText.
 */
#include "platform/registry.h"
#include "platform/registrykey.h"
#include "testenvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Without a Software part the first part after the root becomes the organization, as in the
// Control Panel case.
TEST(Registry, KeyPathsMapToCompanyProductAndGroup) {
  struct Case {
    std::string path, organization, application, group;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Lumora\\dtclass", "Lumora", "dtclass", ""},
      {"HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings", "lum", "lumLiving", "Settings"},
      {"HKCU\\Software\\a\\b\\c\\d", "a", "b", "c/d"},
      {"HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics", "Control Panel", "Desktop", "WindowMetrics"},
  };
  for (const auto& c : cases) {
    RegistryKeyLocation location = registryKeyLocation(c.path);
    EXPECT_EQ(location.organization, c.organization) << c.path;
    EXPECT_EQ(location.application, c.application);
    EXPECT_EQ(location.group, c.group);
  }
}

// Each key lives in its own scope and is destroyed before its file is opened.
TEST(Registry, ValuesLandInTheUsersIniFiles) {
  {
    auto key = openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings");
    key->setValue("Delog", true);
  }
  {
    auto key = openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
    key->setValue("apphost", "http://127.0.0.1:1");
  }
  // Files land under the test home's .config as organization/application.ini, with the group as
  // the section.
  QString config = QString::fromStdString(lumtest::tempHome()) + "/.config/";
  QFile living(config + "lum/lumLiving.ini");
  ASSERT_TRUE(living.open(QIODevice::ReadOnly));
  QByteArray text = living.readAll();
  EXPECT_TRUE(text.contains("[Settings]")) << text.toStdString();
  EXPECT_TRUE(text.contains("Delog=true"));
  EXPECT_TRUE(QFile::exists(config + "Lumora/dtclass.ini"));

  auto again = openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings");
  EXPECT_TRUE(again->value("Delog").toBool());
  EXPECT_EQ(openRegistryKey("HKCU\\Software\\Lumora\\dtclass")->value("apphost").toString(), "http://127.0.0.1:1");

  // Code without Qt reads the same values.
  std::string value;
  EXPECT_TRUE(readRegistryText("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass", "apphost", value));
  EXPECT_EQ(value, "http://127.0.0.1:1");
  // A boolean stored through a key reads back as the text true.
  EXPECT_TRUE(readRegistryText("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings", "Delog", value));
  EXPECT_EQ(value, "true");
  // Fails both for a missing value and for a key whose file does not exist.
  EXPECT_FALSE(readRegistryText("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass", "missing", value));
  EXPECT_FALSE(readRegistryText("HKEY_CURRENT_USER\\Software\\Nobody\\nothing", "x", value));
}

}  // namespace

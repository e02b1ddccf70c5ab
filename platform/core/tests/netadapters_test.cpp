/*
 * Checks the adapter listing and its helpers: the live list must leave out loopback and number its
 * entries in order, and the helpers that name adapter types, classify a type name as wired and
 * format hardware addresses are checked against fixed values.
 */
#include "platform/netadapters.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(NetworkAdapters, LoopbackIsNeverListed) {
  for (const auto& adapter : networkAdapters()) {
    EXPECT_NE(adapter.type, kAdapterLoopback) << adapter.name;
    EXPECT_NE(adapter.name, "lo");
    EXPECT_NE(adapter.ipAddress, "127.0.0.1");
  }
}

TEST(NetworkAdapters, ListPositionsAreComboIndexes) {
  auto adapters = networkAdapters();
  for (size_t i = 0; i < adapters.size(); ++i) {
    // Each adapter's comboIndex equals its position in the returned list, so entry 0 carries 0,
    // entry 1 carries 1, and so on.
    EXPECT_EQ(adapters[i].comboIndex, static_cast<int>(i));
    EXPECT_GT(adapters[i].index, 0);
    EXPECT_FALSE(adapters[i].name.empty());
  }
}

TEST(NetworkAdapters, TypeNamesAndWiredKinds) {
  struct Case {
    int type;
    std::string name;
    bool wired;
  } cases[] = {
      {1, "Other", false},  {6, "Ethernet", true}, {9, "Token Ring", false}, {15, "FDDI", true},
      {23, "PPP", true},    {24, "Lookback", false}, {28, "Slip", false},     {71, "Wifi", false},
      {53, "Unknown type 53\n", false},             {131, "Unknown type 131\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adapterTypeName(c.type), c.name);
    // isWiredTypeName is given the text adapterTypeName returned, not the number; the lowercase
    // "ethernet" check below shows the match is case-sensitive.
    EXPECT_EQ(isWiredTypeName(c.name), c.wired) << c.name;
  }
  EXPECT_FALSE(isWiredTypeName("ethernet"));
}

TEST(NetworkAdapters, HardwareAddressText) {
  EXPECT_EQ(formatHardwareAddress({0x00, 0x1a, 0xFF, 0x0b, 0x10, 0x9c}, "-"), "00-1A-FF-0B-10-9C");
  EXPECT_EQ(formatHardwareAddress({0xab, 0x01}, ":"), "AB:01");
  EXPECT_EQ(formatHardwareAddress({}, "-"), "");
}

}  // namespace

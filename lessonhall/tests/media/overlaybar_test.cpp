/*
 * Builds the video tile's overlay bar in its full and its small form and checks which buttons
 * exist and how they look: object names, image names, sizes, cursor and checked states. It also
 * checks that the microphone button keeps its volume within range. The small bar reads its camera
 * state from the facade passed to buildSmallBar. One test therefore runs it against a recording
 * facade with video on and then off, and against a bare facade that has no product.
 */
#include "tiletesting.h"
#include "xmicrophonebutton.h"
#include "xswitchbutton.h"
#include "xvediocotrol.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The full bar: pen (unchecked) and beans (checked) on top, the name below; this student program shows
// neither camera nor microphone there.
TEST(XVedioCotrolTest, TheFullBarNamesItsButtons) {
  // The bar is made without a layout; buildFullBar adds the children looked up below by object
  // name.
  XVedioCotrol bar;
  EXPECT_TRUE(bar.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(bar.layout(), nullptr) << "built on request";
  bar.buildFullBar();
  auto* pen = bar.findChild<xSwitchButton*>("m_AuthPen");
  ASSERT_NE(pen, nullptr);
  EXPECT_TRUE(pen->isCheckable());
  EXPECT_FALSE(pen->isChecked());
  EXPECT_EQ(pen->imagePath(), "pen");
  EXPECT_EQ(pen->size(), QSize(28, 28));
  EXPECT_EQ(pen->cursor().shape(), Qt::PointingHandCursor);
  auto* camera = bar.findChild<xSwitchButton*>("m_bCamera");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->imagePath(), "camera");
  EXPECT_TRUE(camera->isHidden());
  EXPECT_TRUE(bar.microphoneButton()->isHidden());
  EXPECT_TRUE(bar.beanButton()->isChecked());
  EXPECT_EQ(bar.beanButton()->imagePath(), "beanBtn");
  EXPECT_EQ(bar.beanBox()->size(), QSize(56, 20));
  EXPECT_EQ(bar.nameLabel()->size(), QSize(120, 28));
  EXPECT_FALSE(bar.raiseHandLabel()->pixmap(Qt::ReturnByValue).isNull()) << "the raised hand from the resources";
  EXPECT_EQ(bar.raiseHandLabel()->pixmap(Qt::ReturnByValue).size(), QSize(50, 50));
}

// The small bar: the camera button follows whether the RTC product reports video enabled.
TEST(XVedioCotrolTest, TheSmallBarsCameraFollowsTheVideoState) {
  MuteRecordingFacade facade;
  // A fresh bar for each state, built after the recorded video state is set.
  for (bool enabled : {true, false}) {
    facade.recorded()->videoEnabled = enabled;
    XVedioCotrol bar;
    bar.buildSmallBar(&facade);
    auto* camera = bar.findChild<xSwitchButton*>("m_bCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->isChecked(), enabled);
    EXPECT_TRUE(camera->isCheckable());
    EXPECT_EQ(bar.findChild<xSwitchButton*>("m_AuthPen"), nullptr);
    EXPECT_NE(bar.microphoneButton(), nullptr);
  }
  // A facade on which create was never called, so it has no product to ask.
  XMeidaFactory bare;
  XVedioCotrol bar;
  bar.buildSmallBar(&bare);
  EXPECT_FALSE(bar.cameraButton()->isChecked()) << "no product: no video";
}

TEST(XMicrophoneButtonTest, TheVolumeStaysWithinItsRange) {
  xMicrophoneButton button;
  EXPECT_TRUE(button.isCheckable());
  const struct {
    int in, kept;
  } cases[] = {{120, 120}, {300, 255}, {-4, 0}};
  for (const auto& c : cases) {
    button.setVolume(c.in);
    EXPECT_EQ(button.volume(), c.kept);
  }
  button.resize(28, 28);
  // Painting the button at its 28 by 28 bar size must produce a picture.
  EXPECT_FALSE(button.grab().isNull());
}

}  // namespace

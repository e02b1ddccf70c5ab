/*
 * Exercises XFlowLayout and XHoverScrollBar against real Qt widgets under gtest. The flow tests
 * add fixed-size boxes and ask heightForWidth first. Only then do they call setGeometry and
 * compare the positions with hand-traced ones. One more test builds a flow layout from JSON
 * through LumShellHelper::parseLayoutData. The HoverBar fixture binds an overlay bar to a
 * QListWidget, sends synthetic Resize, Enter and Leave events to the area, and checks the bar's
 * geometry and style-sheet text after each. The binding tests check that the area's
 * CustomHScrollBar or CustomVScrollBar property names the latest bound bar and disappears when
 * that bar is deleted.
 */
#include "widgetkit/lumshellhelper.h"
#include "widgetkit/xflowlayout.h"
#include "widgetkit/xhoverscrollbar.h"

#include <QApplication>
#include <QResizeEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Creates a child of fixed size w×h, so the layout sees exactly that size; the parent owns and
// deletes it.
QWidget* box(QWidget* parent, int w, int h) {
  auto* widget = new QWidget(parent);
  widget->setFixedSize(w, h);
  return widget;
}

// Every case uses margin 5 and spacings of 10. At width 300 the items start at x 5 and 115; the
// third would reach 325, past the inner area that ends at 295, so it moves to y 5 + 30 + 10 = 45,
// giving height 45 + 30 + 5 = 80. At 331 the inner area ends at 326 and the third item spans 225
// to 325, so it stays. An item wider than the row still takes the first place of an empty line.
TEST(FlowLayout, WrapsWhenTheNextItemWouldPassTheRightEdge) {
  struct Case {
    const char* what;
    int width;
    std::vector<QSize> items;
    std::vector<QPoint> positions;
    int height;
  } cases[] = {
      {"one line", 400, {{100, 30}, {100, 30}, {100, 30}}, {{5, 5}, {115, 5}, {225, 5}}, 40},
      {"wrap at the third", 300, {{100, 30}, {100, 30}, {100, 30}}, {{5, 5}, {115, 5}, {5, 45}}, 80},
      {"exact fit stays", 331, {{100, 30}, {100, 30}, {100, 30}}, {{5, 5}, {115, 5}, {225, 5}}, 40},
      {"lines as tall as their tallest", 250, {{100, 20}, {100, 50}, {100, 10}, {100, 40}},
       {{5, 5}, {115, 5}, {5, 65}, {115, 65}}, 110},
      {"wider than the row stays first", 100, {{300, 30}, {50, 30}}, {{5, 5}, {5, 45}}, 80},
  };
  // In the fourth case the first line is as tall as its 50-pixel item, so the second line starts
  // at 5 + 50 + 10 = 65 and the total is 65 + 40 + 5 = 110.
  for (const Case& c : cases) {
    QWidget parent;
    auto* flow = new XFlowLayout(&parent, 5, 10, 10);
    std::vector<QWidget*> widgets;
    for (const QSize& s : c.items) {
      widgets.push_back(box(&parent, s.width(), s.height()));
      flow->addWidget(widgets.back());
    }
    // heightForWidth only computes; the boxes must still sit at (0, 0) afterwards, so Qt may call
    // it at any time without moving children.
    EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.what;
    for (QWidget* w : widgets) EXPECT_EQ(w->pos(), QPoint(0, 0)) << "heightForWidth moves nothing";
    flow->setGeometry(QRect(0, 0, c.width, c.height));
    for (size_t i = 0; i < widgets.size(); ++i) EXPECT_EQ(widgets[i]->pos(), c.positions[i]) << c.what << " item " << i;
  }
}

TEST(FlowLayout, ItemsIndexesAndSizes) {
  QWidget parent;
  // The first number is the margin on every side. The minimum size takes the widest item's width
  // and the tallest item's height separately and adds both margins: 80 + 8 by 20 + 8. The size
  // hint equals it.
  XFlowLayout* flow = new XFlowLayout(&parent, 4, 6, 6);
  flow->addWidget(box(&parent, 50, 20));
  flow->addWidget(box(&parent, 80, 10));
  EXPECT_EQ(flow->count(), 2);
  // Indexes outside 0..count()-1 give nullptr from both itemAt and takeAt.
  EXPECT_EQ(flow->itemAt(-1), nullptr);
  EXPECT_EQ(flow->itemAt(2), nullptr);
  EXPECT_EQ(flow->takeAt(2), nullptr);
  EXPECT_EQ(flow->takeAt(-1), nullptr);
  EXPECT_TRUE(flow->hasHeightForWidth());
  EXPECT_EQ(flow->expandingDirections(), Qt::Orientations());
  EXPECT_EQ(flow->minimumSize(), QSize(80 + 8, 20 + 8));
  EXPECT_EQ(flow->sizeHint(), flow->minimumSize());
  EXPECT_EQ(flow->horizontalSpacing(), 6);
  // takeAt hands the QLayoutItem to the caller, who deletes it; the box widget stays a child of
  // parent.
  delete flow->takeAt(0);
  EXPECT_EQ(flow->count(), 1);
}

TEST(FlowLayout, SpacingFallsBackToTheStyle) {
  QWidget parent;
  auto* flow = new XFlowLayout(&parent);
  // With a parent and no spacing given, the reported horizontal spacing is the parent style's
  // layout metric.
  const int pm = parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent);
  EXPECT_EQ(flow->horizontalSpacing(), pm);

  XFlowLayout loose;  // no parent: -1, the item's style decides
  EXPECT_EQ(loose.horizontalSpacing(), -1);
  EXPECT_EQ(loose.verticalSpacing(), -1);
}

TEST(FlowLayout, ItemsWithoutAWidgetDoNotCrash) {
  // No parent and style spacing: spacers and nested layouts bring no widget of their own.
  auto flow = std::make_unique<XFlowLayout>();
  flow->addItem(new QSpacerItem(40, 20));
  auto* inner = new QHBoxLayout();
  flow->addItem(inner);
  QLabel label("x");
  flow->addWidget(&label);
  // Without a widget of their own they take the application style's layout spacing.
  const int spacing = qMax(0, QApplication::style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
  EXPECT_GT(flow->heightForWidth(500), 0);
  flow->setGeometry(QRect(0, 0, 500, 100));
  EXPECT_EQ(flow->itemAt(0)->geometry().topLeft(), QPoint(0, 0)) << "no style margins outside a widget";
  EXPECT_EQ(flow->itemAt(1)->geometry().x(), 40 + spacing);
  delete flow->takeAt(2);  // the label itself is not the layout's to delete

  // The same inside a widget.
  QWidget parent;
  // All arguments -1 inside a widget; show() runs a real layout pass over a spacer and a box, and
  // the test passes if nothing crashes.
  auto* owned = new XFlowLayout(&parent, -1, -1, -1);
  owned->addItem(new QSpacerItem(10, 10));
  owned->addWidget(box(&parent, 30, 30));
  parent.resize(200, 100);
  parent.show();
}

TEST(FlowLayout, TheLoaderBuildsOneWithStyleDefaults) {
  QWidget root;
  for (const char* name : {"a", "b"}) box(&root, 60, 20)->setObjectName(name);
  QLayout* layout = LumShellHelper::parseLayoutData(&root, QJsonDocument::fromJson(R"({"layout":"flow","itemList":[
      {"itemType":"widgetExist","objectName":"a"},{"itemType":"widgetExist","objectName":"b"}]})").object());
  auto* flow = dynamic_cast<XFlowLayout*>(layout);
  ASSERT_NE(flow, nullptr);
  root.setLayout(flow);
  // The loader's margin key (0 when absent) is applied after construction.
  EXPECT_EQ(flow->contentsMargins(), QMargins(0, 0, 0, 0));
  // Each box is 60 wide, so in a 100-wide root with zero margins b cannot follow a and wraps to x
  // 0; show() makes the layout run.
  root.resize(100, 100);
  root.show();
  EXPECT_EQ(root.findChild<QWidget*>("b")->x(), 0) << "wrapped";
}

// area_ owns the list and the bar is created as its child, so the raw bar_ pointer goes with area_
// and needs no delete.
class HoverBar : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = std::make_unique<QListWidget>();
    area_->resize(200, 100);
    bar_ = new XHoverScrollBar(Qt::Vertical, area_.get());
    // After bind the bar mirrors the area's vertical scroll bar and reacts to events delivered to
    // the area.
    bar_->bind(area_.get());
  }
  void fill(int rows) {
    for (int i = 0; i < rows; ++i) area_->addItem(QStringLiteral("row %1").arg(i));
  }
  void send(QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(area_.get(), &event);
  }
  std::unique_ptr<QListWidget> area_;
  XHoverScrollBar* bar_ = nullptr;
};

TEST_F(HoverBar, ThickensWhileHoveredWhenTheContentScrolls) {
  fill(100);
  area_->show();
  ASSERT_GT(area_->verticalScrollBar()->maximum(), 0);
  // Binding switches the area's own vertical bar off, so only the overlay shows.
  EXPECT_EQ(area_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(bar_->isVisible());
  EXPECT_EQ(bar_->maximum(), area_->verticalScrollBar()->maximum());

  // Resize gives a 6-pixel strip flush right: x = 200 − 6 = 194 over the full height 100. Enter
  // widens it to 13, x = 200 − 13 = 187, inset one pixel at top and bottom (y 1, height 98). Leave
  // returns to 6 pixels but keeps the inset, so its geometry differs from the first step.
  struct Step {
    QEvent::Type event;
    QRect geometry;
    const char* width;
  } steps[] = {
      {QEvent::Resize, {194, 0, 6, 100}, "width:6px"},
      {QEvent::Enter, {187, 1, 13, 98}, "width:13px"},
      {QEvent::Leave, {194, 1, 6, 98}, "width:6px"},
  };
  for (const Step& s : steps) {
    send(s.event);
    EXPECT_EQ(bar_->geometry(), s.geometry) << s.width;
    EXPECT_TRUE(bar_->styleSheet().contains(QLatin1String(s.width))) << s.width;
  }
  EXPECT_EQ(bar_->pageStep(), area_->verticalScrollBar()->pageStep());

  // Values go both ways.
  area_->verticalScrollBar()->setValue(10);
  EXPECT_EQ(bar_->value(), 10);
  bar_->setValue(20);
  EXPECT_EQ(area_->verticalScrollBar()->value(), 20);
}

// One row fits in 100 pixels, so the range is empty; the bar stays hidden and Enter leaves it at 6
// pixels.
TEST_F(HoverBar, ContentThatDoesNotScrollKeepsItHidden) {
  fill(1);
  area_->show();
  send(QEvent::Resize);
  EXPECT_FALSE(bar_->isVisible());
  send(QEvent::Enter);
  EXPECT_EQ(bar_->width(), 6) << "no thickening without a range";
}

TEST_F(HoverBar, RangeAndPlaceholders) {
  // The minimum stays 0 whatever minimum is passed, and an empty range 0..0 hides the bar.
  bar_->slt_rangeChanged(5, 50);
  EXPECT_EQ(bar_->minimum(), 0);
  EXPECT_EQ(bar_->maximum(), 50);
  bar_->slt_rangeChanged(0, 0);
  EXPECT_TRUE(bar_->isHidden());

  struct Case {
    int border, padding;
    QSize arrow;
    int thickness;
    QStringList contains;
  } cases[] = {
      // radius %2 = 13 / 2 - 0 - 0 = 6
      {0, 0, {0, 0}, 13, {"border-radius:6px", "padding-top:0px", "height:0px;width:0px"}},
      // arrow size placeholder %4 = 0 - 2 * 2 = -4
      {2, 0, {0, 0}, 6, {"height:-4px;width:-4px", "border:2px solid #E9EBF0", "border-radius:1px"}},
      // the arrow height becomes the end padding
      {0, 1, {11, 11}, 6, {"padding-top:11px", "padding-left:1px", "height:11px;width:11px", "border-radius:2px"}},
  };
  area_->resize(200, 100);
  area_->show();
  send(QEvent::Resize);
  EXPECT_TRUE(bar_->styleSheet().contains("padding-top:8px;padding-bottom:8px")) << "end padding 8 by default";
  // Each case sets all four values and then sends a Resize, after which the style sheet is
  // searched for the substituted numbers.
  for (const Case& c : cases) {
    bar_->setBorderWidth(c.border);
    bar_->setPadding(c.padding);
    bar_->setArrowSize(c.arrow);
    bar_->setVerticalScrollBarWidth(c.thickness);
    send(QEvent::Resize);
    for (const QString& piece : c.contains)
      EXPECT_TRUE(bar_->styleSheet().contains(piece)) << piece.toStdString() << " in " << bar_->styleSheet().toStdString();
  }
}

// Both bars follow range changes, but only the second, named by the property, moves on events. Its
// horizontal strip sits at y = 100 − 6 = 94, then on Enter at 100 − 13 = 87 with one pixel cut
// from each end (x 1, width 198).
TEST(HoverBarBinding, ASecondOverlayTakesTheEventsButTheFirstStaysConnected) {
  QTextEdit area;
  area.resize(200, 100);
  auto* first = new XHoverScrollBar(Qt::Horizontal, &area);
  auto* second = new XHoverScrollBar(Qt::Horizontal, &area);
  first->bind(&area);
  second->bind(&area);
  EXPECT_EQ(area.property("CustomHScrollBar").value<XHoverScrollBar*>(), second);
  area.horizontalScrollBar()->setRange(0, 40);
  EXPECT_EQ(first->maximum(), 40);
  EXPECT_EQ(second->maximum(), 40);
  QResizeEvent resize(QSize(200, 100), QSize(100, 100));
  QApplication::sendEvent(&area, &resize);
  EXPECT_EQ(second->geometry(), QRect(0, 94, 200, 6));
  EXPECT_NE(first->geometry(), QRect(0, 94, 200, 6));
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&area, &enter);
  EXPECT_EQ(second->geometry(), QRect(1, 87, 198, 13));
  EXPECT_TRUE(second->styleSheet().contains("height:13px"));
  // Binding a parentless bar to nullptr must simply return.
  XHoverScrollBar loose(Qt::Vertical);
  loose.bind(nullptr);
}

// A bar that went leaves no name behind: the next bar bound to the area, or to either of two areas the
// gone bar served, reads nothing freed (the address sanitizer reports such a read).
TEST(HoverBarBinding, ABarThatWentIsNotReadByTheNextOne) {
  QTextEdit area;
  area.resize(200, 100);
  delete new XHoverScrollBar(Qt::Vertical, &area);  // never bound
  auto* first = new XHoverScrollBar(Qt::Vertical, &area);
  first->bind(&area);
  delete first;
  // Deleting the bound bar removes the property rather than leaving it naming a freed object.
  EXPECT_FALSE(area.property("CustomVScrollBar").isValid());
  auto* second = new XHoverScrollBar(Qt::Vertical, &area);
  second->bind(&area);
  EXPECT_EQ(area.property("CustomVScrollBar").value<XHoverScrollBar*>(), second);

  QTextEdit other;
  // shared has no parent and serves both areas; deleting it must clear the horizontal property on
  // each, while the vertical one naming second stays.
  auto* shared = new XHoverScrollBar(Qt::Horizontal);
  shared->bind(&area);
  shared->bind(&other);
  delete shared;
  for (QTextEdit* each : {&area, &other}) {
    EXPECT_FALSE(each->property("CustomHScrollBar").isValid());
    auto* next = new XHoverScrollBar(Qt::Horizontal, each);
    next->bind(each);
    EXPECT_EQ(each->property("CustomHScrollBar").value<XHoverScrollBar*>(), next);
  }
  EXPECT_EQ(area.property("CustomVScrollBar").value<XHoverScrollBar*>(), second) << "the other orientation stays";
}

}  // namespace

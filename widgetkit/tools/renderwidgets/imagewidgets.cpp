// The render of the image buttons, clickable labels and labels, over the skin pictures.

#include "renderwidgets.h"

#include "devservice/server.h"
#include "events.h"
#include "testpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xclickablelabels.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xlabels.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace renderwidgets {

// Renders four rows of pictures: a border-image button in four states, an image push button in
// seven states for a full picture set and for a two-picture set, the pages of a stacked button,
// and three labels. Each block keeps its widgets on the stack, so they are destroyed before the
// next block starts.
void renderImageButtons(const SkinPictures& skin) {
  {
    QWidget host;
    host.resize(60, 60);
    auto* mic = new XBorderImage("/mic", &host);
    mic->move(10, 10);
    host.show();
    QList<QPair<QString, QImage>> cells;
    // The normal cell is grabbed before any event reaches the button.
    cells << qMakePair(QString("normal"), grabbed(mic));
    events::hover(mic, true);
    cells << qMakePair(QString("hover"), grabbed(mic));
    // The press cell is grabbed between press and release, so the button is not left held down for
    // the cells after it.
    events::mouse(mic, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    cells << qMakePair(QString("press"), grabbed(mic));
    events::mouse(mic, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    // Hover is turned off before disabling, so the disabled cell shows only the disabled look.
    events::hover(mic, false);
    mic->setEnabled(false);
    cells << qMakePair(QString("disable"), grabbed(mic));
    saveRow("borderimage_states", cells);
  }

  // The seven looks of an image push button, and the same with only two pictures to borrow from.
  for (const char* base : {"/tab", "/lean"}) {
    QWidget host;
    host.resize(160, 80);
    auto* button = new XImageButton(base, &host);
    button->move(20, 20);
    host.show();
    // Hover looks may need an exposed window. A failure here only prints a warning, and the row is
    // still saved.
    if (!QTest::qWaitForWindowExposed(&host)) std::fprintf(stderr, "renderwidgets: the window did not show; hover looks may be missing\n");
    QList<QPair<QString, QImage>> cells;
    // Each cell applies its state, grabs, then undoes the state, so every cell starts from the
    // normal look. Combined states undo in reverse order: "checked hover" checks and then hovers,
    // and un-hovers before unchecking.
    auto cell = [&](const char* caption, const std::function<void()>& set, const std::function<void()>& unset) {
      set();
      cells << qMakePair(QString(caption), grabbed(button));
      unset();
    };
    cell("normal", [] {}, [] {});
    cell("hover", [&] { hover(button, true); }, [&] { hover(button, false); });
    cell("pressed", [&] { button->setDown(true); }, [&] { button->setDown(false); });
    cell("disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); });
    // The three checked cells below need the button checkable. It stays checkable until the end of
    // the pass.
    button->setCheckable(true);
    cell("checked", [&] { button->setChecked(true); }, [&] { button->setChecked(false); });
    cell("checked hover", [&] { button->setChecked(true); hover(button, true); },
         [&] { hover(button, false); button->setChecked(false); });
    cell("checked disabled", [&] { button->setChecked(true); button->setEnabled(false); },
         [&] { button->setEnabled(true); button->setChecked(false); });
    // The base name picks the row: "/tab" has a picture for each state, and "/lean" has only the
    // normal and checked pictures that the other states borrow.
    saveRow(QString(base) == "/tab" ? "imagebutton_states" : "imagebutton_fallback", cells);
  }

  {
    XStackedButton stack;
    // Two image names with two object names, and an empty third list.
    stack.setButtonImageList({"/mic", "/radio_check"}, {"micButton", "radioButton"}, {});
    QList<QPair<QString, QImage>> cells;
    // There is one cell per page that count() reports, and each is grabbed after switching to that
    // page.
    for (int i = 0; i < stack.count(); ++i) {
      stack.setCurrentButton(i);
      cells << qMakePair(QStringLiteral("page %1").arg(i), grabbed(&stack));
    }
    saveRow("stackedbutton", cells);
  }

  {
    // This label takes a file path, not an image name. The 240 by 10 size is only requested, and
    // the grab shows what the label does with it.
    XScaleLabel scaled(skin.filePath("landscape.png"));
    scaled.resize(240, 10);
    scaled.show();
    // The second argument separates the two border labels. The looser one is grabbed through its
    // 200 by 60 host, so the stretched area shows.
    XBorderLabel fixedLabel("/tip_on", true);
    QWidget looseHost;
    looseHost.resize(200, 60);
    auto* loose = new XBorderLabel("/tip_on", false, &looseHost);
    loose->setGeometry(0, 0, 200, 60);
    saveRow("scalelabel_borderlabel", {qMakePair(QString("XScaleLabel 240 wide"), grabbed(&scaled)),
                                       qMakePair(QString("XBorderLabel, picture size"), grabbed(&fixedLabel)),
                                       qMakePair(QString("XBorderLabel, stretched"), grabbed(&looseHost))});
  }
}

// Renders a text link on a dark bar, a check image in six states with and without its tip, and a
// check image group laid out in a row and in a column.
void renderClickableLabels() {
  {
    QWidget bar;
    bar.setObjectName("bar");
    // A plain QWidget paints its style-sheet background only with WA_StyledBackground set. The
    // whole bar is grabbed, so the white text has a dark ground.
    bar.setStyleSheet("QWidget#bar { background: #2f3542; }");
    bar.setAttribute(Qt::WA_StyledBackground);
    bar.resize(160, 40);
    auto* link = new XButtonLabel(&bar);
    link->setLabelText(QString::fromUtf8("课堂帮助"));
    link->setStyleSheet("QLabel{color:#ffffff;font-size:14px;}");
    // The hover colour shows only in the "hover colour" cell, once the hover event below arrives.
    link->setHoverColor(QColor(0x4c, 0xc7, 0x60));
    link->setGeometry(20, 8, 120, 24);
    bar.show();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("normal"), grabbed(&bar));
    events::hover(link, true);
    cells << qMakePair(QString("hover colour"), grabbed(&bar));
    events::hover(link, false);
    link->setEnabled(false);
    cells << qMakePair(QString("disabled"), grabbed(&bar));
    saveRow("buttonlabel", cells);
  }

  {
    QWidget host;
    host.resize(300, 140);
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host { background: #ffffff; }");
    host.setAttribute(Qt::WA_StyledBackground);
    // Placing the image at (136, 80) in a 300 by 140 host leaves space above it for a tip aligned
    // to the top.
    auto* image = new XCheckImage("/radio", &host);
    image->move(136, 80);
    image->setToolTipInfo({"/tip_off", "/tip_on"}, Qt::AlignTop);
    host.show();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("unchecked"), grabbed(image));
    events::hover(image, true);
    cells << qMakePair(QString("hover"), grabbed(image));
    // The tip picture above the hovered image, drawn where it sits.
    QImage withTip = grabbed(&host);
    // The tip is a separate top-level window that a grab of the host cannot include. A visible
    // window with that object name is painted into the host's picture instead.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != "checkImageTipPicture" || !w->isVisible()) continue;
      QPainter painter(&withTip);
      // The offset turns the tip's global position into host coordinates. For example, a host at
      // global (100, 100) and a tip at (130, 40) give (30, -60), drawn above the host's top edge.
      painter.drawPixmap(w->pos() - host.mapToGlobal(QPoint(0, 0)), w->grab());
    }
    cells << qMakePair(QString("hover with tip"), withTip);
    // The click toggles the image to checked while the pointer is still over it.
    events::click(image);
    cells << qMakePair(QString("checked, hovered"), grabbed(image));
    events::hover(image, false);
    cells << qMakePair(QString("checked"), grabbed(image));
    image->setEnabled(false);
    cells << qMakePair(QString("checked disabled"), grabbed(image));
    image->setImageChecked(false);
    image->setEnabled(true);
    image->setEnabled(false);
    cells << qMakePair(QString("disabled"), grabbed(image));
    saveRow("checkimage", cells);
  }

  // Each orientation gets its own host with a white styled background. The group sits in a layout,
  // and save() captures the whole host.
  for (auto orientation : {Qt::Horizontal, Qt::Vertical}) {
    QWidget host;
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host { background: #ffffff; }");
    host.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&host);
    auto* group = new XCheckImageGroup(orientation);
    group->setCheckImageList({"/radio", "/radio", "/radio", "/radio"});
    // The index picks the second of the four "/radio" images.
    group->setCurrentIndex(1);
    layout->addWidget(group);
    save(&host, orientation == Qt::Horizontal ? "checkimagegroup_row" : "checkimagegroup_column");
  }
}

// A picture server on 127.0.0.1 for the label that fetches its picture.
void renderLabels(const SkinPictures& skin) {
  {
    QWidget host;
    host.resize(260, 110);
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host { background: #ffffff; }");
    host.setAttribute(Qt::WA_StyledBackground);
    auto* name = new XLabel(&host);
    // The full text is kept for the tip, while the label shows it cut at the right.
    const QString full = QString::fromUtf8("张三丰老师的少儿编程启蒙课");
    name->setGeometry(80, 70, 110, 20);
    // The text is elided to 110 px, the same as the label's width, using the label's own font
    // metrics.
    name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, 110));
    name->setTipFontSize(widgetkit::smallRatioScale(14));
    name->setTipInfo(full, Qt::AlignTop);
    host.show();
    events::hover(name, true);
    // The label is hovered before the grab so its tip window is showing. The tip is then drawn
    // into the grab at its place relative to the host.
    QImage composed = grabbed(&host);
    {
      QPainter painter(&composed);
      QWidget* tip = name->tipWindow();
      painter.drawPixmap(tip->pos() - host.mapToGlobal(QPoint(0, 0)), tip->grab());
    }
    saveRow("label_tip", {qMakePair(QString("elided name, full name in the tip"), composed)});
    events::hover(name, false);
  }

  {
    const QString text = QString::fromUtf8(
        "本节课我们将学习如何用积木搭建一个会动的小车，并且认识齿轮、轴和电机之间的关系。"
        "课后请完成练习册第十二页的题目，下节课老师会抽查。");
    XElidedLabel fits(QString::fromUtf8("短短一行字"));
    // Both labels get the same width and three lines' height. The short text fits, and the long
    // text runs past three lines.
    XElidedLabel elided(text);
    for (XElidedLabel* l : {&fits, &elided}) {
      l->setStyleSheet("XElidedLabel{background:#ffffff;color:#333333;}");
      // The height is three times the font's line spacing. For example, a line spacing of 17 gives
      // 51 px.
      l->resize(220, QFontMetrics(l->font()).lineSpacing() * 3);
    }
    saveRow("elidedlabel", {qMakePair(QString("fits"), grabbed(&fits)),
                            qMakePair(QString("three lines, the last elided"), grabbed(&elided))});

    XLabelBrowser browser(true);
    browser.setStyleSheet("QTextBrowser{background:#ffffff;border:none;}");
    browser.resize(240, 40);
    browser.setHtml(QString::fromUtf8("<b>作业提醒</b><br>请在<span style='color:#4cc760'>周五</span>前提交作品。"));
    browser.show();
    save(&browser, "labelbrowser");
  }

  {
    // A two-colour test GIF is written into the skin folder before the label is pointed at it.
    const QString path = skin.filePath("spinner.gif");
    testpictures::writeFile(path, testpictures::solidGif(QSize(48, 48), {QColor(0x4c, 0xc7, 0x60), QColor(0xfa, 0xa2, 0x2b)},
                                                         {0, 1}, 20));
    XLoadGifLabel gif;
    gif.resize(64, 64);
    gif.setGifPath(path);
    // The movie is started before the save.
    gif.startMovie();
    save(&gif, "loadgiflabel");
  }

  {
    // A local server answers two routes: a PNG drawn here and a 502 HTML page. The picture label
    // fetches from them.
    devservice::Server server;
    QImage photo(240, 180, QImage::Format_ARGB32);
    {
      QPainter p(&photo);
      QLinearGradient g(0, 0, 240, 180);
      g.setColorAt(0, QColor(0xfa, 0xa2, 0x2b));
      g.setColorAt(1, QColor(0xf2, 0x5c, 0x54));
      p.fillRect(photo.rect(), g);
      QFont font = p.font();
      font.setPixelSize(28);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(photo.rect(), Qt::AlignCenter, QString::fromUtf8("头像"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The photo is encoded as PNG into memory, and the raw bytes become the body of the
    // /avatar.png reply with an image/png type.
    photo.save(&buffer, "PNG");
    server.respond("GET", "/avatar.png", devservice::Response::text(std::string(bytes.constData(), size_t(bytes.size())), "image/png"));
    server.respond("GET", "/broken.png", devservice::Response::text("<html>502</html>", "text/html", 502));
    // The server starts after both routes are registered. The labels build their URLs from
    // baseUrl() afterwards.
    server.start(0);

    const QString defaultPicture = skin.filePath("young/mic.png");
    // Each label gets a 5000 ms timeout and the default picture. It then waits up to 10 s until it
    // reports that it is not loading. An empty path sets no URL, so that label keeps its default
    // picture. A wait that runs out only prints a warning.
    auto label = [&](const QString& path) {
      auto* l = new XHttpPicLabel();
      l->setStyleSheet("QLabel{background:#ffffff;}");
      l->resize(120, 120);
      l->setTimeout(5000);
      l->setDefaultPic(defaultPicture);
      if (!path.isEmpty()) l->setPicUrl(QString::fromStdString(server.baseUrl()) + path);
      if (!QTest::qWaitFor([l] { return !l->isLoading(); }, 10000))
        std::fprintf(stderr, "renderwidgets: the picture did not arrive\n");
      return l;
    };
    // The labels are made one after another, each waiting for its own fetch. They are declared
    // after the server, so they are destroyed before it.
    std::unique_ptr<XHttpPicLabel> waiting(label(QString())), loaded(label("/avatar.png")), failed(label("/broken.png"));
    saveRow("httppiclabel", {qMakePair(QString("default picture"), grabbed(waiting.get())),
                             qMakePair(QString("240 x 180 fetched, shrunk"), grabbed(loaded.get())),
                             qMakePair(QString("failed: empty"), grabbed(failed.get()))});
    // The server is stopped only after all three grabs.
    server.stop();
  }
}

}  // namespace renderwidgets

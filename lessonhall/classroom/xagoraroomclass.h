/*
 * Builds the classroom window's widget tree in setupUi: a zero-margin vertical root layout holding
 * a title area and a content area. The title area wraps an empty inner row. The content area
 * stacks the expanding courseware container docmentWnd, with its own zero-margin row layout, above
 * an empty bottom row. The pointers are filled only by setupUi, and the window adds its real
 * content to these layouts afterwards.
 */
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>

// The classroom window's designer form: a title area over a content area that holds the courseware page
// container (docmentWnd) and, below it, the row of the bottom bar.
class xAgoraRoomClass {
 public:
  // Each pointer stays null until setupUi runs; the widgets and layouts are then owned by the form
  // through Qt's parent chain, not by this object.
  QVBoxLayout* verticalLayoutMain = nullptr;
  QWidget* titleWidget = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QWidget* contentWidget = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* docmentWnd = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QHBoxLayout* horizontalLayout_5 = nullptr;

  void setupUi(QWidget* form) {
    // A name the caller already gave the form is kept; only an unnamed form gets the class name.
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("xAgoraRoomClass"));
    form->resize(1229, 861);
    verticalLayoutMain = new QVBoxLayout(form);
    verticalLayoutMain->setObjectName(QStringLiteral("verticalLayoutMain"));
    verticalLayoutMain->setSpacing(0);
    verticalLayoutMain->setContentsMargins(0, 0, 0, 0);

    titleWidget = new QWidget(form);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleWidget->setMinimumSize(QSize(0, 0));
    // 16777215 is Qt's largest widget size, so together with the zero minimum the title area sets
    // no size limit of its own.
    titleWidget->setMaximumSize(QSize(16777215, 16777215));
    horizontalLayout_2 = new QHBoxLayout(titleWidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    // Created without a parent and nested with addLayout, which makes horizontalLayout_2 its
    // owner; it starts empty.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout_2->addLayout(horizontalLayout);
    verticalLayoutMain->addWidget(titleWidget);

    contentWidget = new QWidget(form);
    contentWidget->setObjectName(QStringLiteral("contentWidget"));
    verticalLayout = new QVBoxLayout(contentWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    docmentWnd = new QWidget(contentWidget);
    docmentWnd->setObjectName(QStringLiteral("docmentWnd"));
    // Expanding both ways lets the courseware container take whatever height the title area and
    // the bottom row leave.
    docmentWnd->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    docmentWnd->setMinimumSize(QSize(0, 0));
    docmentWnd->setStyleSheet(QString());
    // This is the container's own layout: the classroom window adds its courseware page through
    // docmentWnd->layout(), so the page lands in this zero-margin row.
    horizontalLayout_4 = new QHBoxLayout(docmentWnd);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(docmentWnd);
    // Left empty here; with no stretch it takes only the height of whatever is put in it.
    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    verticalLayout->addLayout(horizontalLayout_5);
    verticalLayoutMain->addWidget(contentWidget);

    form->setWindowTitle(QCoreApplication::translate("xAgoraRoomClass", "DTClassRoom"));
    // Must come last: it connects the form's slots named on_<object>_<signal> to the children
    // created above, so a child made after this call is not matched.
    QMetaObject::connectSlotsByName(form);
  }
};

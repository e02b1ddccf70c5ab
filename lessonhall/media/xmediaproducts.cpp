#include "xabstractproduct.h"
#include "xmeidafactory.h"

// 1 Agora, 2 ZEGO. Until a product's unit joins the library its type makes none, which the facade logs.
XAbstractProduct* makeMediaProduct(int sdkType, QObject* parent) {
  Q_UNUSED(sdkType)
  Q_UNUSED(parent)
  return nullptr;
}

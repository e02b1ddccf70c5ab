#include "xabstractproduct.h"
#include "xagoraproduct.h"
#include "xmeidafactory.h"
#include "xzegoproduct.h"

// 1 Agora, 2 ZEGO. A type whose product is not built makes none, which the facade logs.
XAbstractProduct* makeMediaProduct(int sdkType, QObject* parent) {
  switch (sdkType) {
    case 1: return new XAgoraProduct(parent);
    case 2: return new XZegoProduct(parent);
    default: return nullptr;
  }
}

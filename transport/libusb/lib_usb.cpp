#include "transport/libusb/lib_usb.h"

#include <stdexcept>

#include "transport/dynamic_library.h"

namespace comm::usb {

LibUsb::LibUsb() : impl_(createLibUsbImp()) {
    if (impl_->init(&ctx_) < 0) throw std::runtime_error("libusb_init error");
}

LibUsb::~LibUsb() {
    dynamic_library::ignoringMissingSymbol([this] { impl_->exit(ctx_); });
}

}  // namespace comm::usb

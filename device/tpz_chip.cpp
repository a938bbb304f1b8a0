#include "device/tpz_chip.h"

#include <utility>

#include "platform/drivers.h"
#include "platform/shared_library.h"

namespace {

constexpr int defaultFrameRateCode = 99;
constexpr int serialNumberInfo = 0;

bool canLoad(const std::string& fileName) {
    auto library = platform::SharedLibrary::load(fileName);
    const bool loaded{library};
    library.keepLoaded();
    return loaded;
}

/// 0 when the parameter cannot be read.
int comParam(int bissHandle, BISS_ComParamEnum id) {
    std::uint32_t value = 0;
    BISS_GetComParam(bissHandle, id, &value);
    return static_cast<int>(value);
}

bool isSlot(int index, std::span<const int> slots) {
    return index >= 0 && index < std::ssize(slots);
}

TpzResult readSlot(std::span<const int> slots, int index, int* value) {
    *value = isSlot(index, slots) ? slots[index] : 0;
    return isSlot(index, slots) ? TPZ_OK : TPZ_INVALID_INDEX;
}

}  // namespace

TpzChip::TpzChip() {
    resetDescriptors();
    config_[TPZ_CONFIG_PORT_DRIVER_PRESENT] = canLoad(platform::portDriverFileName());
    config_[TPZ_CONFIG_D2XX_PRESENT] = canLoad(platform::d2xxFileName());
    state_[operatingMode] = notSetUp;
}

TpzResult TpzChip::open() {
    const auto result = BISS_Open(&bissHandle_);
    link_.connect(bissHandle_);
    config_[TPZ_CONFIG_USER_FLAG] = comParam(bissHandle_, BISS_ComParamEnum::userFlag);
    config_[TPZ_CONFIG_MASTER_CLOCK] = comParam(bissHandle_, BISS_ComParamEnum::masterClock);
    setComParam(BISS_ComParamEnum::frameRate, defaultFrameRateCode);
    config_[TPZ_CONFIG_FRAME_RATE] = defaultFrameRateCode;
    return mapped(result);
}

void TpzChip::close() {
    if (bissHandle_ != 0) BISS_Close(std::exchange(bissHandle_, 0));
    link_.connect(0);
}

TpzResult TpzChip::setConfig(int index, int value) {
    if (!isSlot(index, config_)) return TPZ_INVALID_INDEX;
    if (index == TPZ_CONFIG_CHAIN_POSITION && (value < 0 || value >= tpz::LineRecord::positionCount)) {
        return TPZ_INVALID_VALUE;
    }
    config_[index] = value;
    state_[setUpStale] = true;
    return TPZ_OK;
}

TpzResult TpzChip::getConfig(int index, int* value) const {
    return readSlot(config_, index, value);
}

TpzResult TpzChip::setState(int index, int value) {
    if (!isSlot(index, state_)) return TPZ_INVALID_INDEX;
    state_[index] = value;
    return TPZ_OK;
}

TpzResult TpzChip::getState(int index, int* value) const {
    return readSlot(state_, index, value);
}

TpzResult TpzChip::setInterface(std::uint32_t type, const char* device) {
    const bool deselect = type == biss_api::interface_id::none;
    line_.forgetLine();
    link_.forgetLine();
    const auto selected = BISS_SetInterface(bissHandle_, type, deselect ? "" : device);
    link_.setAdapter(hasUsbInterface() ? tpz::AdapterKind::usb : tpz::AdapterKind::kv1u);
    state_[setUpStale] = true;
    if (deselect || failed(selected)) return mapped(selected);

    if (auto result = identifyMaster(); failed(result)) return result;
    if (!tpz::masterAnswers(bissHandle_)) return TPZ_MASTER_COMM_FAILED;
    return failed(setUp(sensorData, true)) ? TPZ_INTERFACE_NOT_FOUND : TPZ_OK;
}

TpzResult TpzChip::identifyMaster() {
    config_[TPZ_CONFIG_MASTER_VERSION] = comParam(bissHandle_, BISS_ComParamEnum::masterVersion);
    config_[TPZ_CONFIG_MASTER_REVISION] = comParam(bissHandle_, BISS_ComParamEnum::masterRevision);
    if (masterVersion().version == 0) return TPZ_INTERFACE_NOT_FOUND;
    if (masterVersion().isProgrammableLogic()) config_[TPZ_CONFIG_MASTER_REVISION] = 1;
    return masterVersion().isSupported() ? TPZ_OK : TPZ_UNSUPPORTED_MASTER;
}

tpz::MasterVersion TpzChip::masterVersion() const {
    return {config_[TPZ_CONFIG_MASTER_VERSION], config_[TPZ_CONFIG_MASTER_REVISION]};
}

TpzResult TpzChip::getInterface(std::uint32_t* type) const {
    *type = biss_api::interface_id::none;
    return failed(BISS_GetInterface(bissHandle_, type)) ? TPZ_INTERFACE_NOT_FOUND : TPZ_OK;
}

std::uint32_t TpzChip::selectedInterface() const {
    std::uint32_t type = 0;
    getInterface(&type);
    return type;
}

bool TpzChip::hasUsbInterface() const {
    const auto type = selectedInterface();
    return type == biss_api::interface_id::kv2u || type == biss_api::interface_id::kv3u;
}

TpzResult TpzChip::getInterfaceInfo(int index, char* text) const {
    if (!hasUsbInterface()) return TPZ_INVALID_INTERFACE;
    if (index != serialNumberInfo) return TPZ_INVALID_INDEX;
    return mapped(BISS_GetInterfaceInfo(bissHandle_, biss_api::interface_info::adapter, text));
}

TpzResult TpzChip::initialize() {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    return mapped(BISS_InitBissComm(bissHandle_));
}

TpzResult TpzChip::saveMasterConfig(const char* file) {
    state_[setUpStale] = true;
    // The dump shows the master as it reads one sensor. Without a chain found, the handle takes it from now
    // on that there is one; a chain that has been found stays.
    const auto found = line_;
    if (found.chainCount() != 0) line_.setChain(1);
    line_.assumeOneChip();
    setUp(sensorData, false);
    const auto result = BISS_SaveMasterConfig(bissHandle_, file);
    if (found.chainCount() != 0) line_ = found;
    // That set-up never reached the master: the next read must make its own.
    state_[setUpStale] = true;
    return mapped(result);
}

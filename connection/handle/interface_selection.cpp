#include "connection/handle/biss_handle.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

constexpr std::uint32_t revisionRegister = 0xEA;
constexpr std::uint32_t versionRegister = 0xEB;

}  // namespace

void BissHandle::SetInterface(std::uint32_t id, const std::string& serial) {
    using namespace biss_api::interface_id;
    if (id != none && id != kv1u && id != kv2u && id != kv3u) throw rivo::InvalidInterface();

    adapter_.reset();
    // An access that ended on the old master is no news on the new one.
    registerAccessDone_ = false;
    if (id != none) attach(id == kv1u ? openKv1Adapter() : openKv2Adapter(id, serial));
}

void BissHandle::attach(std::unique_ptr<Adapter> adapter) {
    adapter_ = std::move(adapter);
    comParams_.maxDataChannels.store(adapter_->maxDataChannels);
    comParams_.maxRegisterCount.store(adapter_->maxRegisterCount);
}

std::uint32_t BissHandle::GetInterface() const {
    return adapter_ ? adapter_->interfaceId : biss_api::interface_id::none;
}

std::string BissHandle::GetInterfaceInfo(std::uint32_t index) const {
    if (index > biss_api::interface_info::driverVersion) throw rivo::InvalidParameter();
    return adapter_ ? adapter_->interfaceInfo[index] : std::string{};
}

void BissHandle::readMasterVersion() {
    const std::uint8_t version = ReadMasterRegister(versionRegister);
    const std::uint8_t revision = ReadMasterRegister(revisionRegister);
    comParams_.masterVersion.store(version);
    comParams_.masterRevision.store(revision);
}

void BissHandle::requireInterface() const {
    if (!adapter_) throw rivo::InvalidInterface();
}

}  // namespace biss_7lx

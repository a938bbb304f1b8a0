#include <utility>

#include "connection/handle/biss_handle.h"
#include "connection/handle/failure_translation.h"
#include "protocol/exceptions.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

using biss::Master;

constexpr Translation programmingFailures[] = {
    translate<biss::exception::ProtocolNotSupported, rivo::InvalidValue>("Protocol not supported"),
    translate<biss::exception::UnsupportedDataChannelLength, rivo::InvalidValue>(
        "Unsupported data channel length"),
    translate<biss::exception::UnsupportedCountOfDataChannels, rivo::InvalidValue>(
        "Unsupported number of data channels"),
    translate<communication_interface::Exception, rivo::UsbError>(),
};

std::uint8_t codeOf(const ComParamValue& parameter) {
    return static_cast<std::uint8_t>(parameter.get());
}

}  // namespace

ComParamValue& BissHandle::ComParam(BISS_ComParamEnum id) {
    return const_cast<ComParamValue&>(std::as_const(*this).ComParam(id));
}

const ComParamValue& BissHandle::ComParam(BISS_ComParamEnum id) const {
    return id == BISS_ComParamEnum::edsStartBank ? edsConfig_.startBank : comParams_.byId(id);
}

void BissHandle::SetFrameParam(std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t value) {
    frameConfig_.setParam(channel, id, value);
    countDataChannels();
}

ChannelLabels& BissHandle::channelLabels(std::uint32_t slave) {
    if (slave >= channelLabels_.size()) throw rivo::InvalidParameter("Invalid slave id");
    return channelLabels_[slave];
}

void BissHandle::WriteMasterParams() {
    requireInterface();
    translating(programmingFailures, [&] {
        master().setProtocol(static_cast<Master::Protocol>(comParams_.protocol.get()));
        master().setMasterClock(masterClockOfCode(codeOf(comParams_.masterClock)));
        master().setBissBRegisterCommunicationClockDivisor(2U << comParams_.bissBClockExponent.get());
        setFrameRate(comParams_.frameRate);
        const bool ttl = comParams_.lineInterface.get() == biss_api::line_interface::ttl;
        master().setPhysicalInterface(ttl ? Master::PhysicalInterface::ttl
                                          : Master::PhysicalInterface::rs422);
        master().dataChannels() = frameConfig_.prepareForMaster();
        master().configureDataChannels();
    });
}

void BissHandle::InitBissComm() {
    requireInterface();
    try {
        master().initBissCommunication();
    } catch (const biss::exception::Timeout&) {
        throw rivo::Timeout();
    } catch (const usb::exception::CommunicationFailed&) {
        throw rivo::UsbError();
    } catch (...) {
        throw rivo::CommFailed();
    }
}

void BissHandle::setFrameRate(const ComParamValue& code) {
    master().setFrameRate(adapter_->frameRateTable->toPhysical(codeOf(code)));
}

}  // namespace biss_7lx

#include "connection/handle/com_params.h"

#include "protocol/rv_exception.h"

namespace biss_7lx {

const ComParamValue& ComParams::byId(BISS_ComParamEnum id) const {
    using Id = BISS_ComParamEnum;
    switch (id) {
        case Id::masterVersion: return masterVersion;
        case Id::masterRevision: return masterRevision;
        case Id::protocol: return protocol;
        case Id::userFlag: return userFlag;
        case Id::masterClock: return masterClock;
        case Id::bissBClockExponent: return bissBClockExponent;
        case Id::frameRate: return frameRate;
        case Id::scdRegisterSlave: return scdRegisterSlave;
        case Id::scdRegisterAddress: return scdRegisterAddress;
        case Id::scdRegisterWrite: return scdRegisterWrite;
        case Id::scdRegisterData: return scdRegisterData;
        case Id::holdCdmRegisterMode: return holdCdmRegisterMode;
        case Id::slaveTimeout: return slaveTimeout;
        case Id::maxDataChannels: return maxDataChannels;
        case Id::maxRegisterCount: return maxRegisterCount;
        case Id::userValue15: return userValue15;
        case Id::registerFrameRate: return registerFrameRate;
        case Id::edsStartBank: break;
        case Id::userValue18: return userValue18;
        case Id::lineInterface: return lineInterface;
        case Id::dataChannelCount: return dataChannelCount;
        case Id::userValue21: return userValue21;
        case Id::userValue22: return userValue22;
        case Id::holdCdmOnWrite: return holdCdmOnWrite;
    }
    throw rivo::InvalidParameter();
}

}  // namespace biss_7lx

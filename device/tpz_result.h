#pragma once

#include "connection/biss_api.h"
#include "include/TPZ7LX_interface.h"

using TpzResult = TPZ_Result;

constexpr bool failed(TpzResult result) {
    return result != TPZ_OK;
}

constexpr bool failed(BISS_ErrorEnum result) {
    return result != BISS_ErrorEnum::ok;
}

/// What a host is told of a result of the BiSS layer.
constexpr TpzResult mapped(BISS_ErrorEnum result) {
    switch (result) {
        case BISS_ErrorEnum::ok: return TPZ_OK;
        case BISS_ErrorEnum::interfaceDriverNotFound: return TPZ_DRIVER_NOT_FOUND;
        case BISS_ErrorEnum::interfaceNotFound: return TPZ_INTERFACE_NOT_FOUND;
        case BISS_ErrorEnum::usbError: return TPZ_USB_FAILED;
        case BISS_ErrorEnum::masterCommFailed: return TPZ_MASTER_COMM_FAILED;
        case BISS_ErrorEnum::regError: return TPZ_REGISTER_COMM_FAILED;
        case BISS_ErrorEnum::agsFailed: return TPZ_FRAME_RATE_TOO_HIGH;
        case BISS_ErrorEnum::usbDataLoss: return TPZ_FRAMES_LOST;
        default: return TPZ_COMM_FAILED;
    }
}

/// Whether a result of a register transfer is what a slave gives that does not answer.
constexpr bool isNoAnswer(BISS_ErrorEnum result) {
    return result == BISS_ErrorEnum::timeout || result == BISS_ErrorEnum::regError ||
           result == BISS_ErrorEnum::commFailed || result == BISS_ErrorEnum::regCommFailed;
}

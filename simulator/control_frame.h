#pragma once

/// The layout of BiSS C control communication, in frames of one control bit each.
namespace sim::control {

/// This many frames with CDM 0 end whatever was going on; only then does a start bit count.
constexpr int idleFrames = 14;

constexpr int idBits = 3;
constexpr int addressBits = 7;
constexpr int selectionBits = 8;
constexpr int commandBits = 2;
/// The CTS bit, then id and address or selection and command.
constexpr int headerBits = 11;
constexpr int dataBits = 8;
constexpr int crcBits = 4;

}  // namespace sim::control

#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "protocol/exceptions.h"
#include "tests/support/bench.h"
#include "tests/support/failure.h"
#include "tests/support/hex_text.h"
#include "transport/ftdi/spi_master.h"

using Bytes = usb::mpsse::Bytes;
using Texts = std::vector<std::string>;

/// An open adapter that reads back whatever it clocks out.
struct MpsseRig : testing::Test {
    MpsseRig() {
        chip.echo = true;
        bench.record();
    }

    /// The writes since the last look.
    Texts writes() const {
        Texts texts = support::hexTexts(bench.wire().writes);
        bench.record();
        return texts;
    }

    support::Bench bench{sim::AdapterKind::kv1u};
    sim::FtdiAdapter& chip = bench.ftdi();
    usb::FtdiMPSSE device;
};

/// The same with one SPI slave, selected by line 3 low: "80 00 0B" selects it and "80 08 0B" lets it go.
struct SpiRig : MpsseRig {
    SpiRig() {
        chipSelect.drive(true);
        slave.setChipSelectIdleLevel(1);
        bench.record();
    }

    usb::FtdiMPSSESpiMode master{&device};
    usb::FtdiMPSSEPin chipSelect{&device, 3};
    usb::FtdiMPSSESpiModeSlave& slave = *master.createSlave(&chipSelect);
};

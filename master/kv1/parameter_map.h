#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "protocol/parameter.h"

namespace biss::master {

/// The fields of the KV1 master's registers, under the chip's own names. A leading "n" means active low.
class Kv1ParameterMap {
public:
    /// A field that enters itself in `parameters` and, through a registrar, in its family's table.
    class Parameter : public chip::Parameter_dyn {
    public:
        using Registrar = std::function<void(const Parameter*)>;

        Parameter(const std::string& name, std::uint32_t bitLength, const std::vector<Area>& areas);
        Parameter(const std::string& name, std::uint32_t bitLength, const std::vector<Area>& areas,
                  const Registrar& registrar);
        ~Parameter() override;

        Parameter(const Parameter&) = delete;
        Parameter& operator=(const Parameter&) = delete;
    };

    /// The members of a numbered family by their number, which starts at 1.
    using Table = std::map<int, const Parameter&>;

    /// All parameters, in the order of their construction.
    static std::vector<const Parameter*> parameters;

    static Table SCDATA, RDATA, ACTnSENS, ENSENS, SDLEN, INVCRCS, SENSCRCPOLY, GRAY, SVALID;

    // Single-cycle data, and the data of BiSS-B register access
    static const Parameter SCDATA1, SCDATA2, SCDATA3;
    static const Parameter IDS;
    static const Parameter RDATA1, RDATA2, RDATA3, RDATA4, RDATA5, RDATA6, RDATA7, RDATA8, RDATA9, RDATA10,
        RDATA11, RDATA12, RDATA13, RDATA14, RDATA15, RDATA16, RDATA17, RDATA18, RDATA19, RDATA20, RDATA21,
        RDATA22, RDATA23, RDATA24, RDATA25, RDATA26, RDATA27, RDATA28, RDATA29, RDATA30, RDATA31, RDATA32;

    // The three sensor channels
    static const Parameter ACTnSENS1, ENSENS1, SDLEN1, INVCRCS1, SENSCRCPOLY1, GRAY1;
    static const Parameter ACTnSENS2, ENSENS2, SDLEN2, INVCRCS2, SENSCRCPOLY2, GRAY2;
    static const Parameter ACTnSENS3, ENSENS3, SDLEN3, INVCRCS3, SENSCRCPOLY3, GRAY3;

    // The request for BiSS-B register access
    static const Parameter WNR, REGADR, REGNUM, REGVERS, SLAVEID;

    // Clocks, identification and protocol
    static const Parameter FREQR, FREQS, FREQAGS, REVISION, VERSION, SELSSI1, BISSMOD1;

    // Status
    static const Parameter nERR, nWDERR, nSENSERR, nREGERR, REGEND, EOT;
    static const Parameter SVALID3, SVALID2, SVALID1, CDMTIMEOUT, REG, REGBYTES;

    // Instructions
    static const Parameter BREAK, UCREADSENS, SWRAMBANK, INIT, REGCMD, GETSENS0, GETSENS1, AGS;

    // The lines
    static const Parameter MAVS, MAFS, IDDQ, IFTEST, CLKENI, REG1, SL1;
};

/// The registrar that enters a parameter in `table`, unless `key` is taken.
Kv1ParameterMap::Parameter::Registrar add_to(Kv1ParameterMap::Table* table, int key);

/// Writes, for example, "GRAY1: len = 1(194)".
std::ostream& operator<<(std::ostream& stream, const Kv1ParameterMap::Parameter& parameter);

}  // namespace biss::master

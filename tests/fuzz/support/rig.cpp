/*
 * Plugs one simulated adapter into a freshly reset world and drives a caller's library calls from
 * the bytes of a script. The constructor picks and plugs the adapter, and `play` cuts the script
 * into steps, setting a reply hook before a call and taking it off afterwards. The hook counts the
 * replies of that call and lets the step's `Fault` spoil the ones it strikes. The destructor turns
 * resources left open and driver misuse into failures.
 */
#include "tests/fuzz/support/rig.h"

#include <algorithm>

#include "platform/drivers.h"
#include "platform/shared_library.h"
#include "simulator/world.h"
#include "tests/fuzz/support/fuzzer.h"

namespace fuzz {
namespace {

using Script = std::span<const std::uint8_t>;

struct Hardware {
    sim::AdapterKind kind;
    std::uint32_t interfaceId;
    std::uint8_t masterVersion = 0;  ///< 0 leaves the adapter's own master.
    std::uint8_t masterRevision = 0;
};

// The constructor takes its choice modulo six, so 9 means row 3: a KV1U whose master reports
// version 0x83, revision 0.
constexpr std::array<Hardware, 6> hardware{{
    {sim::AdapterKind::kv2u, 5},
    {sim::AdapterKind::kv3u, 6},
    {sim::AdapterKind::kv1u, 4},
    {sim::AdapterKind::kv1u, 4, 0x83, 0},
    {sim::AdapterKind::kv1u, 4, 0x84, 1},
    {sim::AdapterKind::kv1u, 4, 0xC0, 1},
}};

constexpr std::size_t stepSize = 8;
// Bounds what one input can cost. Bytes past the twelfth step start no call but can still serve as
// noise.
constexpr std::size_t maxSteps = 12;

/// Replies that are sound but for a few bytes get much further than noise does.
struct Fault {
    enum class Kind {
        none,
        setByte,
        flipBits,
        flipBitsFromNowOn,
        cut,
        insert,
        repeat,
        replace,
        endless,
        count
    };

    Kind kind;
    std::size_t goodReplies;
    std::size_t position;
    std::uint8_t value;
    /// What `replace` and `endless` send: bytes of the script from `position` on.
    sim::Bytes noise;

    /// `position` wraps around in a short reply, and counts in pairs in one too long for a byte to reach.
    void spoil(sim::Bytes& reply, sim::StreamAdapter& adapter) const {
        // In a reply of 600 bytes, position 200 with value 7 gives index 401; in one of 12 bytes
        // it gives 200 % 12 = 8.
        const std::size_t index =
            (reply.size() > UINT8_MAX ? 2 * position + value % 2 : position) % reply.size();
        switch (kind) {
            case Kind::setByte: reply[index] = value; break;
            case Kind::flipBits:
            case Kind::flipBitsFromNowOn: reply[index] ^= value; break;
            case Kind::cut: reply.resize(index); break;
            // Value 0x23 puts in 1 + 35 % 16 = 4 copies of itself.
            case Kind::insert: reply.insert(reply.begin() + index, 1 + value % 16, value); break;
            case Kind::repeat: adapter.send(reply); break;
            case Kind::replace: reply = noise; break;
            case Kind::endless: adapter.endless = noise; break;
            default: break;
        }
    }

    // Replies count from zero, so with `goodReplies` 3 the first three pass untouched.
    bool strikes(std::size_t replyNumber) const {
        return kind == Kind::flipBitsFromNowOn ? replyNumber >= goodReplies : replyNumber == goodReplies;
    }
};

// The script must not be empty; `play` comes here only with a whole step. In a script of 20 bytes,
// a position byte of 50 and a value byte of 200 take noise from byte 10 on, cut to the 10 bytes
// left.
Fault faultOf(Script step, Script script) {
    const auto kind = static_cast<Fault::Kind>(step[4] % static_cast<int>(Fault::Kind::count));
    const auto source = script.subspan(step[6] % script.size());
    const auto noise = source.first(std::min<std::size_t>(step[7], source.size()));
    return {kind, step[5], step[6], step[7], {noise.begin(), noise.end()}};
}

/// Loading the stand-ins anew for each input would take longer than the input does.
void keepDriversLoaded() {
    // Being static, the handles outlive every `Rig`, so the libraries stay loaded between inputs.
    static const std::array drivers{platform::SharedLibrary::load(platform::libUsbFileNames().front()),
                                    platform::SharedLibrary::load(platform::d2xxFileName()),
                                    platform::SharedLibrary::load(platform::portDriverFileName())};
}

}  // namespace

Rig::Rig(std::size_t choice) {
    keepDriversLoaded();
    const Hardware& chosen = hardware[choice % hardware.size()];
    sim::world().reset();
    adapter_ = &dynamic_cast<sim::StreamAdapter&>(sim::world().plug(chosen.kind));
    interfaceId_ = chosen.interfaceId;
    if (chosen.masterVersion != 0) {
        adapter_->master().version = chosen.masterVersion;
        adapter_->master().revision = chosen.masterRevision;
    }
}

// Locals go in reverse order, so a handle declared after the `Rig` has already been destroyed when
// this looks for leftovers.
Rig::~Rig() {
    for (const auto& resource : sim::world().leftOpen()) require(false, "all is given back: " + resource);
    for (const auto& misuse : sim::world().takeMisuse()) require(false, "no driver is misused: " + misuse);
}

void Rig::addSensor() {
    auto& sensor = line().add<sim::Sensor>(std::vector{sensorFrame});
    sensor.registers.setIdentity(identity);
    sensor.registers.setDataSheet({sensorFrame.dataBits, sensorFrame.crcPolynomial, 8, 10, 6});
    sensor.stepPerFrame = 0x135;
}

void Rig::play(Script script, const std::function<void(Call)>& perform) {
    for (std::size_t number = 0; number < std::min(script.size() / stepSize, maxSteps); ++number) {
        const auto step = script.subspan(number * stepSize, stepSize);
        const Fault fault = faultOf(step, script);
        std::size_t replies = 0;
        // The hook refers to `fault` and `replies`, which live for one pass of the loop, so it is
        // removed before they go.
        adapter_->alterReply = [&](sim::Bytes& reply) {
            if (fault.strikes(replies++)) fault.spoil(reply, *adapter_);
        };
        perform({step[0], step[1], step[2], step[3]});
        adapter_->alterReply = nullptr;
        adapter_->endless.clear();
    }
}

}  // namespace fuzz

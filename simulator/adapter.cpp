#include "simulator/adapter.h"

#include <algorithm>
#include <utility>

#include "simulator/world.h"

namespace sim {
namespace {

/// An adapter that nobody reads from drops its replies once this many are waiting.
constexpr std::size_t maxWaitingReplies = 4096;

MasterGeneration generationOf(AdapterKind kind) {
    const bool usb = kind == AdapterKind::kv2u || kind == AdapterKind::kv3u;
    return usb ? MasterGeneration::kv2 : MasterGeneration::kv1;
}

template <typename T>
T takeFront(std::deque<T>& queue) {
    if (queue.empty()) return {};
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

}  // namespace

Adapter::Adapter(AdapterKind kind) : kind_(kind), master_(Master::create(generationOf(kind), line_)) {}

Adapter::~Adapter() = default;

void Adapter::unplug() {
    const WorldLock lock;
    plugged_ = false;
}

void Adapter::replug() {
    const WorldLock lock;
    plugged_ = true;
    ++connection_;
    master_->reset();
    powerUp();
}

std::uint8_t Adapter::pollStatus() {
    master_->runAutomaticFrame();
    return master_->status();
}

void StreamAdapter::send(Bytes bytes) {
    const WorldLock lock;
    if (!bytes.empty()) waiting_.push_back(std::move(bytes));
}

void StreamAdapter::scriptReply(Bytes bytes) {
    const WorldLock lock;
    script_.push_back(std::move(bytes));
}

StreamAdapter::Transfer StreamAdapter::write(std::span<const std::uint8_t> bytes) {
    if (const int error = takeFront(writeErrors); error != 0) return {error, 0};
    const auto taken = bytes.first(std::min(bytes.size(), writeLimit));
    if (auto* wire = world().log()) wire->writes.emplace_back(taken.begin(), taken.end());
    receive(taken, taken.size() < bytes.size());
    return {0, taken.size()};
}

int StreamAdapter::takeReadError() {
    return takeFront(readErrors);
}

std::size_t StreamAdapter::read(std::span<std::uint8_t> buffer) {
    buffer = buffer.first(std::min(buffer.size(), readLimit));
    const auto bytes = buffer.first(endless.empty() ? transmit(buffer) : repeatEndless(buffer));
    if (auto* wire = world().log(); wire && !bytes.empty()) {
        wire->reads.emplace_back(bytes.begin(), bytes.end());
    }
    return bytes.size();
}

std::size_t StreamAdapter::waitingBytes() const {
    std::size_t count = 0;
    for (const auto& block : waiting_) count += block.size();
    return count;
}

void StreamAdapter::reply(Bytes bytes) {
    if (nextReplyScripted()) bytes = takeFront(script_);
    if (alterReply && !bytes.empty()) alterReply(bytes);
    if (!silent && endless.empty() && waiting_.size() < maxWaitingReplies) send(std::move(bytes));
}

std::size_t StreamAdapter::takeBlock(std::span<std::uint8_t> buffer) {
    if (waiting_.empty()) return 0;
    Bytes& block = waiting_.front();
    const std::size_t count = std::min(block.size(), buffer.size());
    std::copy_n(block.begin(), count, buffer.begin());
    block.erase(block.begin(), block.begin() + count);
    if (block.empty()) waiting_.pop_front();
    return count;
}

std::size_t StreamAdapter::repeatEndless(std::span<std::uint8_t> buffer) {
    for (auto& byte : buffer) byte = endless[endlessPosition_++ % endless.size()];
    return buffer.size();
}

}  // namespace sim
